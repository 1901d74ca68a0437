#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace modeltest {

// The log of one parse: nothing when the document was kept (no reason), else one line of the record's
// parse error naming the reason.
inline void expectRefusalLog(const std::vector<std::string>& lines, const char* prefix, const char* reason) {
    if (!reason) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
}

} // namespace modeltest
