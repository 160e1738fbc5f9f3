#pragma once
// An event that stays signalled until one wait consumes it: set() signals, wait() blocks
// until signalled and then clears the signal, reset() clears it without waiting.
#include <condition_variable>
#include <mutex>

namespace quorvix {

class AutoResetEvent {
public:
    void set();
    void reset();
    void wait();
    // Consumes the signal if it is there; never blocks.
    bool tryWait();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace quorvix
