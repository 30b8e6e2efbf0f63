#pragma once
// A DMX USB Pro widget at the far end of a real pseudo-terminal (for the tests and the
// benchmarks). A thread reads the master
// side, checks the framing of every message, keeps the messages and answers the
// serial-number request with the reply it was given. The console opens the slave side.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace lumi::test {

class FakeWidget {
public:
    struct Message {
        uint8_t label;
        QByteArray data;
        QByteArray raw;
    };

    // reply: what the widget sends back for each serial-number request (empty: stays silent).
    explicit FakeWidget(QByteArray reply = {}) : reply_(std::move(reply))
    {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
            return;
        path_ = QString::fromLocal8Bit(name);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeWidget()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        unplug();
        if (slave_ >= 0)
            ::close(slave_);
    }
    FakeWidget(const FakeWidget&) = delete;
    FakeWidget& operator=(const FakeWidget&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    QString path() const { return path_; }

    // The widget goes away: the far end of the line closes.
    void unplug()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
        if (slave_ >= 0) {
            ::close(slave_);
            slave_ = -1;
        }
    }

    std::vector<Message> messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    QByteArray received() const
    {
        std::lock_guard lock(mutex_);
        return all_;
    }
    int framingErrors() const { return framingErrors_; }
    // Bytes read from the line, and whole DMX frames among the messages (label 6, start
    // code and 512 slots), counted without taking the lock.
    long bytesRead() const { return bytesRead_; }
    long dmxFrames() const { return dmxFrames_; }
    // Every byte read from the line so far, the discarded ones included.
    long bytesTaken() const { return taken_; }

    // The widget stops taking bytes (they pile up in the system) until resume(). Returns
    // once the reading thread has stopped.
    void pause()
    {
        paused_ = true;
        while (!pausedSeen_ && thread_.joinable())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void resume()
    {
        paused_ = false;
        pausedSeen_ = false;
    }
    // The next n bytes read are not the console's (a test filled the line itself): they are
    // dropped unseen.
    void discardNext(long n) { discard_ = n; }
    // Every whole message is also handed to `handler` (on the widget's thread); with
    // keep false they are not kept (a long run).
    void setMessageHandler(std::function<void(const Message&)> handler, bool keep = true)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        keep_ = keep;
    }
    // Messages taken so far; those after it are the ones read since.
    size_t mark() const { return messages().size(); }

    // Waits (without the console's event loop) until at least n messages have arrived.
    bool waitForMessages(size_t n, int timeoutMs = 2000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            if (messages().size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return messages().size() >= n;
    }

private:
    void run()
    {
        QByteArray pending;
        while (!stop_) {
            if (paused_) {
                pausedSeen_ = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            taken_ += n;
            const ssize_t dropped = std::min<ssize_t>(n, discard_);
            discard_ -= dropped;
            n -= dropped;
            if (n == 0)
                continue;
            std::memmove(buf, buf + dropped, static_cast<size_t>(n));
            bytesRead_ += n;
            {
                std::lock_guard lock(mutex_);
                if (keep_)
                    all_.append(buf, n);
            }
            pending.append(buf, n);
            takeMessages(pending);
        }
    }

    void takeMessages(QByteArray& pending)
    {
        while (!pending.isEmpty()) {
            if (static_cast<uint8_t>(pending[0]) != 0x7E) {
                ++framingErrors_; // something outside a message
                pending.remove(0, 1);
                continue;
            }
            if (pending.size() < 4)
                return;
            const int len = static_cast<uint8_t>(pending[2]) | (static_cast<uint8_t>(pending[3]) << 8);
            if (pending.size() < 5 + len)
                return;
            const QByteArray raw = pending.left(5 + len);
            pending.remove(0, 5 + len);
            if (static_cast<uint8_t>(raw[4 + len]) != 0xE7) {
                ++framingErrors_;
                continue;
            }
            const Message m{static_cast<uint8_t>(raw[1]), raw.mid(4, len), raw};
            if (m.label == 6 && len == 513)
                ++dmxFrames_;
            {
                std::lock_guard lock(mutex_);
                if (keep_)
                    messages_.push_back(m);
                if (handler_)
                    handler_(m);
            }
            if (m.label == 10 && !reply_.isEmpty())
                (void)::write(master_, reply_.constData(), static_cast<size_t>(reply_.size()));
        }
    }

    QByteArray reply_;
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::atomic<long> discard_{0};
    std::atomic<long> taken_{0};
    std::atomic<bool> pausedSeen_{false};
    std::atomic<int> framingErrors_{0};
    std::atomic<long> bytesRead_{0};
    std::atomic<long> dmxFrames_{0};
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::function<void(const Message&)> handler_;
    bool keep_ = true;
    QByteArray all_;
};

} // namespace lumi::test
