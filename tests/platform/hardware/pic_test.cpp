// The 8259's choice of the IRQ the CPU may take: the lowest-numbered request that is not masked,
// unless an IRQ of the same or a higher priority is still in service.
#include "platform/hardware/pic.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/hardware/io_bus.h"

namespace platform {
namespace {

TEST(Pic, TheLowestUnmaskedRequestIsTakenUnlessOneAsHighIsInService) {
  struct Case {
    const char* what;
    uint8_t inService;  // taken before the requests
    uint8_t requested;
    uint8_t mask;
    int deliverable;
  };
  const Case cases[] = {
      {"nothing requested", 0, 0, 0, -1},
      {"one request", 0, 0b0000'1000, 0, 3},
      {"the lowest number first", 0, 0b1010'0010, 0, 1},
      {"a masked request waits", 0, 0b0000'0110, 0b0000'0010, 2},
      {"every request masked", 0, 0b0000'0110, 0b0000'0110, -1},
      {"a higher one in service holds it back", 0b0000'0010, 0b0001'0000, 0, -1},
      {"the same one in service holds it back", 0b0001'0000, 0b0001'0000, 0, -1},
      {"a lower one in service does not", 0b0100'0000, 0b0001'0000, 0, 4},
      {"IRQ 7 behind IRQ 0", 0b0000'0001, 0b1000'0000, 0, -1},
  };
  for (const Case& c : cases) {
    IoBus bus;
    Pic pic(bus);
    for (uint8_t irq = 0; irq < 8; ++irq) {
      if ((c.inService >> irq) & 1) {
        pic.request(irq);
        pic.acknowledge(irq);
      }
    }
    for (uint8_t irq = 0; irq < 8; ++irq) {
      if ((c.requested >> irq) & 1) pic.request(irq);
    }
    bus.write(pic_port::Mask, c.mask);
    EXPECT_EQ(pic.deliverable(), c.deliverable) << c.what;
  }
}

}  // namespace
}  // namespace platform
