// Every test's name as ctest shows it is short enough to read: ctest pads each line of its report
// to its longest test name, and case names that printed a case's bytes once made every line about
// 250 columns wide.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/run_ploven.h"
#include "tests/support/case_names.h"

namespace integration {
namespace {

// The tests `program` holds, as Suite.Test (with their instance and case names).
std::vector<std::string> listedTests(const std::string& program) {
  const ProgramRun run = runCommand({program, "--gtest_list_tests"});
  std::vector<std::string> tests;
  std::istringstream lines(run.out);
  std::string suite;
  for (std::string line; std::getline(lines, line);) {
    // What GoogleTest adds after a name: "  # GetParam() = ..." or "  # TypeParam = ...".
    line = line.substr(0, line.find("  #"));
    if (line.empty()) continue;
    if (line.front() != ' ') {
      suite = line;
    } else {
      tests.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return tests;
}

std::vector<std::string> testPrograms() {
  std::vector<std::string> programs;
  std::istringstream path(PLOVEN_TEST_PROGRAMS);
  for (std::string program; std::getline(path, program, ':');) programs.push_back(program);
  return programs;
}

TEST(TestNames, EveryTestAndEveryCaseHasAShortName) {
  std::vector<std::string> tests;
  for (const std::string& program : testPrograms()) {
    const std::vector<std::string> listed = listedTests(program);
    EXPECT_FALSE(listed.empty()) << program << " lists no test";
    tests.insert(tests.end(), listed.begin(), listed.end());
  }
  const ::testing::UnitTest& self = *::testing::UnitTest::GetInstance();
  for (int suite = 0; suite < self.total_test_suite_count(); ++suite) {
    const ::testing::TestSuite& tests_of = *self.GetTestSuite(suite);
    for (int test = 0; test < tests_of.total_test_count(); ++test) {
      tests.push_back(std::string(tests_of.name()) + "." + tests_of.GetTestInfo(test)->name());
    }
  }
  for (const std::string& test : tests) {
    EXPECT_LE(test.size(), test_support::LongestTestName) << test;
    const std::string name = test.substr(test.find('.') + 1);
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
      EXPECT_LE(name.size() - slash - 1, test_support::LongestCaseName) << test;
    }
  }
}

}  // namespace
}  // namespace integration
