#pragma once
// Time for fades and waits. The console counts fade time on a monotonic clock, so a show
// running across midnight or a change of the wall clock never stalls or jumps a fade.

#include <QElapsedTimer>

namespace lumi {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed start, with fractions; never goes backwards.
    virtual double nowSeconds() const = 0;
};

class MonotonicClock : public Clock {
public:
    MonotonicClock() { timer_.start(); }
    double nowSeconds() const override { return static_cast<double>(timer_.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer timer_;
};

// A clock that moves only when told; for tests.
class ManualClock : public Clock {
public:
    double nowSeconds() const override { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 0;
};

} // namespace lumi
