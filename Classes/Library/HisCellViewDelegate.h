#pragma once

#include <cstdint>

// What a history row tells its screen: its cover was tapped.
class HisCellViewDelegate {
public:
    virtual ~HisCellViewDelegate() = default;
    // Optional: the row whose cover was tapped.
    virtual void gotoComicDetail(int64_t /*row*/) {}
};
