// The udev rule names the grabber the program opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "capture/Transfer.h"

namespace quorvix::test {
namespace {

// Checks that the vendor and product ids in the udev rule equal the constants compiled into the
// program, comparing them as four lowercase hex digits.
std::string hex4(std::uint16_t id) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

TEST(UdevRule, MatchesTheGrabbersVendorAndProductId) {
    std::ifstream in(QUORVIX_UDEV_RULE);
    ASSERT_TRUE(in) << QUORVIX_UDEV_RULE;
    std::stringstream text;
    text << in.rdbuf();
    std::smatch vendor, product;
    const std::string rule = text.str();
    // The match results point into rule, so that string must be a named object that outlives both
    // comparisons below.
    ASSERT_TRUE(std::regex_search(rule, vendor, std::regex(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})")re")));
    ASSERT_TRUE(std::regex_search(rule, product, std::regex(R"re(ATTR\{idProduct\}=="([0-9a-f]{4})")re")));
    EXPECT_EQ(vendor[1], hex4(kGrabberVendorId));
    EXPECT_EQ(product[1], hex4(kGrabberProductId));
}

}  // namespace
}  // namespace quorvix::test
