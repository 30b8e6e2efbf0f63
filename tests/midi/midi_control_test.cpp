// MIDI control on test ports: what each message does to the console, pick-up, feedback
// without echo, the latest value winning a sweep, the mapping file, learn and a device that
// goes away and comes back.
#include "MidiTestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <thread>

using namespace lumi;

namespace {

struct FakeMidiDesk : MidiDesk {
    FakeMidiDesk() : MidiDesk(std::make_unique<FakeMidiInput>(), std::make_unique<FakeMidiOutput>())
    {
        in().available = {"Controller"};
        out().available = {"Controller"};
        midi->setPorts("Controller", "Controller");
    }
    FakeMidiInput& in() { return *static_cast<FakeMidiInput*>(input); }
    FakeMidiOutput& out() { return *static_cast<FakeMidiOutput*>(output); }
    // Sends a message and lets the console's thread run it.
    void deliver(const MidiBytes& m)
    {
        const quint64 before = midi->executed();
        in().deliver(m);
        waitUntil([&] { return midi->executed() > before; }, 5000);
    }
    std::vector<MidiBytes> sentTo(int status, int number) const
    {
        std::vector<MidiBytes> r;
        for (const MidiBytes& m : static_cast<FakeMidiOutput*>(output)->sent)
            if (m.size() == 3 && m[0] == status && m[1] == number)
                r.push_back(m);
        return r;
    }
};

TEST(MidiDecode, MessagesTheConsoleUses)
{
    struct Case {
        MidiBytes bytes;
        bool used;
        MidiEvent::Type type;
        int channel, number, value;
    } cases[] = {
        {{0xB0, 7, 100}, true, MidiEvent::Cc, 1, 7, 100},
        {{0xBF, 0, 0}, true, MidiEvent::Cc, 16, 0, 0},
        {{0x92, 60, 90}, true, MidiEvent::NoteOn, 3, 60, 90},
        {{0x92, 60, 0}, true, MidiEvent::NoteOff, 3, 60, 0}, // velocity 0 is a release
        {{0x81, 60, 64}, true, MidiEvent::NoteOff, 2, 60, 64},
        {{0xE0, 0, 64}, false, {}, 0, 0, 0},  // pitch bend
        {{0xC0, 5}, false, {}, 0, 0, 0},      // program change
        {{0xB0, 7}, false, {}, 0, 0, 0},      // short
        {{0xB0, 0x87, 1}, false, {}, 0, 0, 0}, // data byte with the top bit
        {{0xF8}, false, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MidiEvent e;
        ASSERT_EQ(decodeMidi(c.bytes.data(), c.bytes.size(), &e), c.used) << int(c.bytes[0]);
        if (!c.used)
            continue;
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.channel, c.channel);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.value, c.value);
    }
}

TEST(MidiMappingText, LinesReadAndWrittenBack)
{
    const char* good[] = {"sub 1 cc 1 7", "gm cc14 1 0", "fader-a 3 cc 2 20 127-0", "fader-b 16 cc 16 127 10-100",
                          "flash 2 note 1 36 momentary", "flash 2 note 1 36 toggle", "blackout note 1 40 toggle",
                          "blackout cc 1 40 momentary", "go note 1 41", "back note 1 42", "cut cc 1 43", "page 3 note 1 50",
                          "scene-a note 1 51", "scene-b note 1 52"};
    for (const char* line : good) {
        QString error;
        auto m = parseMidiMapping(line, &error);
        ASSERT_TRUE(m) << line << ": " << error.toStdString();
        EXPECT_EQ(formatMidiMapping(*m), QString::fromLatin1(line));
        auto again = parseMidiMapping(formatMidiMapping(*m), &error);
        EXPECT_EQ(again, m);
    }
    EXPECT_TRUE(parseMidiMapping("blackout note 1 40", nullptr)->toggle); // as the console's button
    EXPECT_EQ(parseMidiMapping("  sub 1   cc 1 7   # comment", nullptr)->number, 7);
    const char* bad[] = {"",           "dimmer 1 cc 1 7",   "sub cc 1 7",        "sub 0 cc 1 7",       "sub 302 cc 1 7",
                         "fader-a 513 cc 1 1", "sub 1 pc 1 7", "sub 1 cc 0 7",   "sub 1 cc 17 7",     "sub 1 cc 1 128",
                         "gm cc14 1 32",       "sub 1 note 1 7", "sub 1 cc 1 7 5-5", "sub 1 cc 1 7 0-200", "sub 1 cc 1 7 toggle",
                         "go note 1 41 toggle", "go note 1 41 extra", "sub 1 cc 1 x7",  "sub 1 cc 1"};
    for (const char* line : bad) {
        QString error;
        EXPECT_FALSE(parseMidiMapping(line, &error)) << line;
        EXPECT_FALSE(error.isEmpty()) << line;
    }
}

TEST(MidiMappingFile, BadLinesAreSkippedAndReportedInOneMessage)
{
    FakeMidiDesk d;
    QFile f(d.midi->mappingPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# my controller\n\nsub 1 cc 1 7\nsub 99999999999 cc 1 8\ngo note 1 60\n\x01\xff garbage\ngm cc 1 9\n");
    f.close();
    d.midi->start();
    ASSERT_EQ(d.midi->mappings().size(), 3u);
    EXPECT_EQ(d.midi->mappings()[1].target, MidiTarget::Go);
    const QStringList messages = d.desk.dialogs.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("line 4:")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("line 6:")) << messages[0].toStdString();
}

TEST(MidiMappingFile, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    FakeMidiDesk d;
    ASSERT_TRUE(QDir(d.dir.path()).mkdir("blocked"));
    // The mappings' folder is a plain file: nothing can be written there.
    QFile plain(d.dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    MidiControl blocked(d.desk.console, *d.desk.play, d.panel, d.desk.dialogs, std::make_unique<FakeMidiInput>(),
                        std::make_unique<FakeMidiOutput>(), nullptr, d.dir.filePath("plain/midi-mappings.txt"));
    blocked.addMapping(mapping("go note 1 60"));
    ASSERT_EQ(d.desk.dialogs.messages().size(), 1);
    EXPECT_TRUE(d.desk.dialogs.messages()[0].startsWith("The MIDI mappings cannot be saved"));

    d.midi->addMapping(mapping("go note 1 60"));
    d.midi->addMapping(mapping("sub 1 cc 1 7"));
    const MidiMapFile back = readMidiMappings(d.midi->mappingPath());
    EXPECT_EQ(back.mappings, d.midi->mappings());
    EXPECT_TRUE(back.problems.isEmpty());
}

TEST(MidiControl, AFaderPicksUpOnlyWhenItPassesTheConsoleLevel)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("sub 1 cc 1 7")});
    d.desk.console.setSubmasterLevel(0, 128);
    d.deliver({0xB0, 7, 0}); // the hardware fader stands at the bottom: nothing jumps
    EXPECT_EQ(d.sub(0), 128);
    auto p = d.midi->pickUp(0);
    EXPECT_TRUE(p.known);
    EXPECT_FALSE(p.pickedUp);
    EXPECT_EQ(p.hardware, 0);
    EXPECT_EQ(p.console, 128);
    d.deliver({0xB0, 7, 40});
    EXPECT_EQ(d.sub(0), 128);
    EXPECT_EQ(d.midi->pickUp(0).hardware, 80);
    d.deliver({0xB0, 7, 70}); // passes 128: takes over
    EXPECT_EQ(d.sub(0), 141);
    EXPECT_TRUE(d.midi->pickUp(0).pickedUp);
    d.deliver({0xB0, 7, 10}); // and follows from then on
    EXPECT_EQ(d.sub(0), 20);

    // The level changes on the console: the fader has to pick it up again.
    d.desk.console.setSubmasterLevel(0, 200);
    EXPECT_FALSE(d.midi->pickUp(0).pickedUp);
    d.deliver({0xB0, 7, 20});
    EXPECT_EQ(d.sub(0), 200);
    d.deliver({0xB0, 7, 100}); // exactly reaching it (a step away) picks up too
    EXPECT_EQ(d.sub(0), 201);
}

TEST(MidiControl, FeedbackFollowsTheConsoleButNeverEchoesTheMovingControl)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("sub 1 cc 1 7"), mapping("sub 1 cc 2 7"), mapping("fader-a 2 cc 1 8 127-0")});
    d.out().sent.clear();
    d.desk.console.setSubmasterLevel(0, 255); // as the remote or a cue would
    ASSERT_EQ(d.sentTo(0xB0, 7).size(), 1u);
    EXPECT_EQ(d.sentTo(0xB0, 7)[0][2], 127);
    EXPECT_EQ(d.sentTo(0xB1, 7).size(), 1u);
    d.desk.console.setSlider(1, 25); // Scene A fader 2 at 75 %, on a reversed control
    ASSERT_EQ(d.sentTo(0xB0, 8).size(), 1u);
    EXPECT_EQ(d.sentTo(0xB0, 8)[0][2], 32);

    d.out().sent.clear();
    d.deliver({0xB0, 7, 127}); // picks up at the console's level
    d.deliver({0xB0, 7, 64});
    EXPECT_EQ(d.sub(0), 129);
    EXPECT_TRUE(d.sentTo(0xB0, 7).empty()); // not back to the fader that moved it
    ASSERT_FALSE(d.sentTo(0xB1, 7).empty()); // the second controller's motor fader follows
    EXPECT_EQ(d.sentTo(0xB1, 7).back()[2], 64);
}

TEST(MidiControl, FourteenBitPairsAndTheirUpgrade)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("gm cc14 1 0"), mapping("sub 1 cc 1 1")});
    d.desk.console.operatorMovedGrandMaster(0); // full
    d.deliver({0xB0, 0, 127});
    d.deliver({0xB0, 32, 127}); // 16383: full, picked up
    d.deliver({0xB0, 0, 64});
    d.deliver({0xB0, 32, 0}); // 8192 of 16383
    EXPECT_EQ(255 - d.desk.console.state().grandMaster, 128);

    // A 7-bit mapping whose controller sends the fine half too becomes 14-bit.
    d.desk.console.setSubmasterLevel(0, 0);
    d.deliver({0xB0, 1, 0});
    d.deliver({0xB0, 33, 0});
    EXPECT_EQ(d.midi->mappings()[1].kind, MidiKind::Cc14);
    EXPECT_EQ(d.midi->mappings()[1].high, 16383);
    d.deliver({0xB0, 1, 127});
    d.deliver({0xB0, 33, 127});
    EXPECT_EQ(d.sub(0), 255);
    EXPECT_EQ(readMidiMappings(d.midi->mappingPath()).mappings[1].kind, MidiKind::Cc14); // kept in the file
}

TEST(MidiControl, ButtonsRunTheConsoleAndLightTheirLeds)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("go note 1 60"), mapping("blackout note 1 61"), mapping("flash 2 note 1 62"),
                         mapping("flash 3 cc 1 63 toggle"), mapping("page 2 note 1 64"), mapping("blackout cc 2 65 momentary")});
    d.desk.console.setSubmasterLevel(1, 30);
    d.out().sent.clear(); // the LEDs' first states have gone out

    d.deliver({0x90, 60, 100});
    EXPECT_NE(d.desk.state().fadeState, 0);
    EXPECT_EQ(d.sentTo(0x90, 60).size(), 1u); // Go lit while the fade runs

    d.deliver({0x90, 61, 100}); // toggle: on at the press, still on at the release
    d.deliver({0x80, 61, 0});
    EXPECT_NE(d.desk.state().blackout, 0);
    EXPECT_EQ(d.sentTo(0x90, 61).size(), 1u);
    d.deliver({0x90, 61, 100});
    EXPECT_EQ(d.desk.state().blackout, 0);
    EXPECT_EQ(d.sentTo(0x80, 61).size(), 1u);
    d.deliver({0xB1, 65, 127}); // momentary: on while held
    EXPECT_NE(d.desk.state().blackout, 0);
    d.deliver({0xB1, 65, 0});
    EXPECT_EQ(d.desk.state().blackout, 0);

    d.deliver({0x90, 62, 127}); // flash: full while held, back after
    EXPECT_EQ(d.sub(1), 255);
    EXPECT_EQ(d.sentTo(0x90, 62).size(), 1u);
    d.deliver({0x90, 62, 0});
    EXPECT_EQ(d.sub(1), 30);
    EXPECT_EQ(d.sentTo(0x80, 62).size(), 1u);
    d.deliver({0xB0, 63, 127}); // toggle flash
    d.deliver({0xB0, 63, 0});
    EXPECT_EQ(d.sub(2), 255);
    d.deliver({0xB0, 63, 127});
    EXPECT_EQ(d.sub(2), 0);

    d.deliver({0x90, 64, 127});
    EXPECT_EQ(d.panel.pageOffset(), 8);
    EXPECT_EQ(d.sentTo(0x90, 64).size(), 1u);
}

TEST(MidiControl, APageChangeSendsTheNewLevelsAndDropsThePickUp)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("sub 1 cc 1 7"), mapping("page 2 note 1 64")});
    d.desk.console.setSubmasterLevel(8, 255);
    d.deliver({0xB0, 7, 0}); // strip 1 shows submaster 1 at zero: picked up
    ASSERT_TRUE(d.midi->pickUp(0).pickedUp);
    d.out().sent.clear();
    d.deliver({0x90, 64, 127});
    ASSERT_EQ(d.sentTo(0xB0, 7).size(), 1u);
    EXPECT_EQ(d.sentTo(0xB0, 7)[0][2], 127); // the motor fader goes to submaster 9
    EXPECT_FALSE(d.midi->pickUp(0).pickedUp);
    d.deliver({0xB0, 7, 10}); // a fader without a motor does not jump submaster 9
    EXPECT_EQ(d.sub(8), 255);
    EXPECT_EQ(d.sub(0), 0);
}

TEST(MidiControl, ASweepNeverQueuesUpTheLatestValueWins)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("sub 1 cc 1 7"), mapping("sub 2 cc 1 8")});
    // 1000 CCs arrive on the MIDI thread before the console's thread gets to them.
    std::thread sender([&] {
        for (int i = 0; i < 1000; ++i) {
            d.in().deliver({0xB0, 7, static_cast<unsigned char>(i % 128)});
            d.in().deliver({0xB0, 8, static_cast<unsigned char>(127 - i % 128)});
        }
        d.in().deliver({0xB0, 7, 0});
        d.in().deliver({0xB0, 8, 127});
    });
    sender.join();
    EXPECT_EQ(d.midi->largestQueue(), 2);
    ASSERT_TRUE(waitUntil([&] { return d.midi->executed() == 2; }));
    EXPECT_EQ(d.midi->received(), 2002u);
    EXPECT_EQ(d.sub(0), 0);   // picked up at zero
    EXPECT_EQ(d.sub(1), 255); // the merged sweep passed the console's zero: picked up, at the top

    // A merged move that stays on one side of the console's level picks nothing up.
    d.desk.console.setSubmasterLevel(0, 128);
    for (int v : {10, 30, 20})
        d.in().deliver({0xB0, 7, static_cast<unsigned char>(v)});
    ASSERT_TRUE(waitUntil([&] { return d.midi->executed() == 3; }));
    EXPECT_EQ(d.sub(0), 128);
}

TEST(MidiControl, AButtonFloodIsBoundedAndCounted)
{
    FakeMidiDesk d;
    for (int i = 0; i < 1000; ++i)
        d.in().deliver({0x90, static_cast<unsigned char>(i % 128), 1});
    EXPECT_EQ(d.midi->largestQueue(), MidiControl::kMaxQueued);
    EXPECT_EQ(d.midi->dropped(), 1000u - MidiControl::kMaxQueued);
    ASSERT_TRUE(waitUntil([&] { return d.midi->executed() == MidiControl::kMaxQueued; }));
}

TEST(MidiControl, LearnMapsTheTouchedControlToTheMovedOne)
{
    FakeMidiDesk d;
    d.midi->startLearn();
    EXPECT_EQ(d.midi->learnState(), MidiControl::Learn::WaitingForConsole);
    d.deliver({0xB0, 20, 5}); // hardware first: nothing to map yet
    EXPECT_TRUE(d.midi->mappings().empty());
    d.panel.faderMoved(2, 155); // the operator moves strip 3 to 100
    EXPECT_EQ(d.midi->learnState(), MidiControl::Learn::WaitingForHardware);
    d.deliver({0x90, 40, 100}); // a pad is no fader
    EXPECT_TRUE(d.midi->mappings().empty());
    d.deliver({0xB3, 21, 0});
    ASSERT_EQ(d.midi->mappings().size(), 1u);
    EXPECT_EQ(formatMidiMapping(d.midi->mappings()[0]), "sub 3 cc 4 21");
    EXPECT_EQ(d.midi->learnState(), MidiControl::Learn::Off);
    EXPECT_TRUE(d.midi->learnText().contains("Submaster strip 3")) << d.midi->learnText().toStdString();
    EXPECT_EQ(readMidiMappings(d.midi->mappingPath()).mappings, d.midi->mappings());
    EXPECT_EQ(d.sub(2), 100); // the learning move changed nothing

    // Learning another target on the same control replaces what it did.
    d.midi->startLearn();
    d.midi->touch(MidiTarget::Go);
    d.deliver({0xB3, 21, 127});
    ASSERT_EQ(d.midi->mappings().size(), 1u);
    EXPECT_EQ(d.midi->mappings()[0].target, MidiTarget::Go);
}

TEST(MidiControl, APortThatGoesAwayIsFoundAgainWhenItComesBack)
{
    FakeMidiDesk d;
    d.midi->setMappings({mapping("sub 1 cc 1 7")});
    ASSERT_TRUE(d.midi->inputConnected());
    d.in().available.clear();
    d.out().available.clear();
    d.midi->poll();
    EXPECT_FALSE(d.midi->inputConnected());
    EXPECT_FALSE(d.midi->outputConnected());
    d.in().available = {"Controller"};
    d.out().available = {"Controller"};
    d.out().sent.clear();
    d.desk.console.setSubmasterLevel(0, 255);
    d.midi->poll();
    EXPECT_TRUE(d.midi->inputConnected());
    EXPECT_EQ(d.in().opens, 2);
    // The controller that came back gets the console's state at once.
    ASSERT_EQ(d.sentTo(0xB0, 7).size(), 1u);
    EXPECT_EQ(d.sentTo(0xB0, 7)[0][2], 127);
    d.deliver({0xB0, 7, 127});
    d.deliver({0xB0, 7, 0});
    EXPECT_EQ(d.sub(0), 0);
}

TEST(MidiPortNames, TheSameDeviceUnderNewSequencerNumbers)
{
    EXPECT_TRUE(sameMidiPort("nanoKONTROL2:nanoKONTROL2 MIDI 1 24:0", "nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0"));
    EXPECT_TRUE(sameMidiPort("lumitest:faders", "lumitest:faders"));
    EXPECT_FALSE(sameMidiPort("nanoKONTROL2:nanoKONTROL2 MIDI 2 24:1", "nanoKONTROL2:nanoKONTROL2 MIDI 1 24:0"));
    EXPECT_FALSE(sameMidiPort(" 24:0", " 20:0"));
    EXPECT_TRUE(isOwnMidiPort("Lumivardenix:in", "Lumivardenix"));
    EXPECT_TRUE(isOwnMidiPort("Lumivardenix-01:out", "Lumivardenix"));
    EXPECT_FALSE(isOwnMidiPort("LumivardenixFan:out", "Lumivardenix"));
}

} // namespace
