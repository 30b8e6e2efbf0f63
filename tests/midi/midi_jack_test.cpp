// MIDI through real JACK ports: a test client plays the controller (a port sending CCs and
// notes, and a port receiving the console's feedback); the console reads and writes through
// RtMidi's JACK back-end, as it would with a controller bridged into JACK.
#include "JackServer.h"
#include "MidiTestSupport.h"
#include "midi/RtMidiPorts.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <RtMidi.h>

#include <QThread>
#include <functional>
#include <memory>
#include <mutex>

using namespace lumi;

namespace {

// The controller: "lumitest:faders" sends, "lumifb:feedback" receives.
class TestController {
public:
    TestController()
    {
        plugIn();
        in_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "lumifb");
        in_->setCallback(
            [](double, std::vector<unsigned char>* m, void* self) {
                auto* me = static_cast<TestController*>(self);
                std::lock_guard lock(me->mutex_);
                me->received_.push_back(*m);
            },
            this);
        in_->openVirtualPort("feedback");
    }
    void plugIn()
    {
        out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "lumitest");
        out_->openVirtualPort("faders");
    }
    void unplug() { out_.reset(); }
    void send(MidiBytes m) { out_->sendMessage(&m); }
    std::vector<MidiBytes> received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        received_.clear();
    }
    // The last value of a CC that came back, -1 if none.
    int lastCc(int status, int number)
    {
        std::lock_guard lock(mutex_);
        for (auto it = received_.rbegin(); it != received_.rend(); ++it)
            if (it->size() == 3 && (*it)[0] == status && (*it)[1] == number)
                return (*it)[2];
        return -1;
    }

private:
    std::unique_ptr<RtMidiOut> out_;
    std::unique_ptr<RtMidiIn> in_;
    std::mutex mutex_;
    std::vector<MidiBytes> received_;
};

class MidiJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->ready()) << server->error().toStdString();
        controller = std::make_unique<TestController>();
        d = std::make_unique<MidiDesk>(std::make_unique<RtMidiInput>(MidiLayer::Jack), std::make_unique<RtMidiOutput>(MidiLayer::Jack));
        ASSERT_TRUE(d->midi->inputPorts().contains("lumitest:faders")) << d->midi->inputPorts().join(", ").toStdString();
        ASSERT_TRUE(d->midi->outputPorts().contains("lumifb:feedback")) << d->midi->outputPorts().join(", ").toStdString();
        d->midi->setPorts("lumitest:faders", "lumifb:feedback");
        ASSERT_TRUE(d->midi->inputConnected());
        ASSERT_TRUE(d->midi->outputConnected());
    }
    void TearDown() override
    {
        d.reset();
        controller.reset();
        server.reset();
    }
    // A fader swept from one place to another, a value a millisecond as a hand moves it
    // (bounded: 128 messages).
    void sweep(int channel, int cc, int from, int to)
    {
        const int step = from < to ? 1 : -1;
        for (int v = from; v != to + step; v += step) {
            controller->send({static_cast<unsigned char>(0xB0 | (channel - 1)), static_cast<unsigned char>(cc),
                              static_cast<unsigned char>(v)});
            QThread::usleep(1000);
        }
    }

    // Waits for the console to reach a state after a sweep. A JACK MIDI port now and then
    // loses a message of a dense sweep on a loaded machine; a fader at rest is sent again
    // (bounded: 50 times) rather than the test hanging on one lost message.
    bool settle(int channel, int cc, int value, const std::function<bool()>& reached)
    {
        for (int i = 0; i < 50; ++i) {
            if (waitUntil(reached, 200))
                return true;
            controller->send({static_cast<unsigned char>(0xB0 | (channel - 1)), static_cast<unsigned char>(cc),
                              static_cast<unsigned char>(value)});
        }
        return reached();
    }

    std::unique_ptr<JackServer> server;
    std::unique_ptr<TestController> controller;
    std::unique_ptr<MidiDesk> d;
};

TEST_F(MidiJack, ALearntFaderMovesASubmasterAndItsFeedbackFollowsTheConsole)
{
    d->desk.console.setSubmasterLevel(0, 100);
    d->midi->startLearn();
    d->panel.faderMoved(0, 255 - 101); // the operator touches strip 1 on the console
    ASSERT_EQ(d->midi->learnState(), MidiControl::Learn::WaitingForHardware);
    controller->send({0xB0, 7, 0}); // and moves the hardware fader
    ASSERT_TRUE(waitUntil([&] { return !d->midi->mappings().empty(); }, 10000));
    EXPECT_EQ(formatMidiMapping(d->midi->mappings()[0]), "sub 1 cc 1 7");
    EXPECT_EQ(d->sub(0), 101);

    // Pick-up: the fader takes over where it passes 101, then runs to the top.
    sweep(1, 7, 0, 127);
    ASSERT_TRUE(settle(1, 7, 127, [&] { return d->sub(0) == 255; }))
        << d->sub(0) << " received " << d->midi->received() << " run " << d->midi->executed();
    EXPECT_TRUE(d->midi->pickUp(0).pickedUp);

    // The console moves the submaster (a cue, the remote): the motor fader follows.
    controller->clear();
    d->desk.console.setSubmasterLevel(0, 51);
    ASSERT_TRUE(waitUntil([&] { return controller->lastCc(0xB0, 7) >= 0; }, 10000));
    EXPECT_EQ(controller->lastCc(0xB0, 7), 25);

    // The hardware moves it: nothing is echoed back to it.
    controller->clear();
    sweep(1, 7, 25, 64);
    ASSERT_TRUE(settle(1, 7, 64, [&] { return d->sub(0) == 129; })) << d->sub(0);
    d->desk.console.setSubmasterLevel(0, 255); // a marker after anything that might have come back
    ASSERT_TRUE(waitUntil([&] { return controller->lastCc(0xB0, 7) == 127; }, 10000));
    for (const MidiBytes& m : controller->received())
        EXPECT_FALSE(m.size() == 3 && m[0] == 0xB0 && m[1] == 7 && m[2] != 127) << int(m[2]);
}

TEST_F(MidiJack, NotesRunGoAndBlackoutWithTheirLeds)
{
    d->midi->addMapping(mapping("go note 1 60"));
    d->midi->addMapping(mapping("blackout note 1 61"));
    controller->clear();
    // A press, sent again only when it has not arrived after two seconds (bounded: 5 times).
    auto press = [&](unsigned char note, const std::function<bool()>& done) {
        for (int i = 0; i < 5; ++i) {
            controller->send({0x90, note, 100});
            controller->send({0x80, note, 0});
            if (waitUntil(done, 2000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(press(60, [&] { return d->desk.state().fadeState != 0; }));
    ASSERT_TRUE(press(61, [&] { return d->desk.state().blackout != 0; }));
    auto lit = [&](int note) {
        for (const MidiBytes& m : controller->received())
            if (m.size() == 3 && m[0] == 0x90 && m[1] == note && m[2] == 127)
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return lit(60) && lit(61); }, 10000));
}

TEST_F(MidiJack, AControllerUnpluggedAndPluggedBackIsFoundAgain)
{
    d->midi->addMapping(mapping("sub 2 cc 1 8"));
    sweep(1, 8, 0, 127);
    ASSERT_TRUE(settle(1, 8, 127, [&] { return d->sub(1) == 255; }))
        << d->sub(1) << " received " << d->midi->received() << " run " << d->midi->executed();

    controller->unplug(); // the port goes away
    ASSERT_TRUE(waitUntil([&] { return !d->midi->inputConnected(); }, 10000));
    controller->plugIn(); // and comes back under the same name
    ASSERT_TRUE(waitUntil([&] { return d->midi->inputConnected(); }, 10000));
    sweep(1, 8, 127, 0); // the fader picks up at the top again and runs down
    ASSERT_TRUE(settle(1, 8, 0, [&] { return d->sub(1) == 0; })) << d->sub(1);
}

} // namespace
