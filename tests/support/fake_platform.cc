/*
 * Gives tests a printer whose output lands in a string, with flags on the printer object deciding
 * whether opening or closing fails.
 */
#include "tests/support/fake_platform.h"

namespace palimber::testing {
namespace {

class StringDevice : public Device {
 public:
  explicit StringDevice(StringPrinter& p) : p_(p) {}
  IoResult write(std::string_view text) override {
    p_.printed.append(text);
    return IoResult::success();
  }
  IoResult close() override {
    if (p_.failOnClose) return IoResult::failure(IoStatus::kIoError, "LPT1:");
    return IoResult::success();
  }

 private:
  // Held by reference, so the printer must outlive the device.
  StringPrinter& p_;
};

}  // namespace

IoResult StringPrinter::open(std::unique_ptr<Device>* device) {
  if (!available) return IoResult::failure(IoStatus::kDeviceUnavailable, "LPT1:");
  *device = std::make_unique<StringDevice>(*this);
  return IoResult::success();
}

}  // namespace palimber::testing
