// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscBytes.h"
#include "TestHelpers.h"

#include "remote/RemoteApplier.h"
#include "remote/RemoteFeedback.h"
#include "remote/RemoteMessageHandler.h"
#include "remote/RemoteReplyLimiter.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;
using namespace corvane::test;

namespace
{
/** Two instances, as the scene numbers them, and a way to send them messages. */
class RemoteApplierTest : public ::testing::Test
{
protected:
    // Object numbers follow registration order in the shared registry, so a processor left over
    // from elsewhere would shift them. The fatal assertion stops the test body from running
    // against the wrong instances.
    void SetUp() override { ASSERT_EQ (sceneRegistry.size(), 2); }

    // Turns messages into a batch exactly as a given sender's would be, without applying anything.
    // The serials are copied from the registry on every call, so object n means the nth instance
    // alive at that moment. The batch can be kept and applied later, after instances have come or
    // gone.
    RemoteBatch read (std::initializer_list<juce::OSCMessage> messages, const juce::String& sender = "127.0.0.1")
    {
        std::vector<juce::uint64> serials;
        for (const auto& record : sceneRegistry.getRecords())
            serials.push_back (record.serial);

        RemoteBatch batch;
        const RemoteMessageHandler handler (serials, sender, juce::Time::getCurrentTime());
        for (const auto& message : messages)
            handler.handle (message, batch);
        return batch;
    }

    // Applies changes only; questions among the messages would be read into the batch and dropped
    // with it.
    void apply (std::initializer_list<juce::OSCMessage> messages) { RemoteApplier::applyChanges (read (messages)); }

    // Values come back in index order: azimuth, elevation, distance, width, gain, each as the
    // normalised parameter rather than in degrees, metres or decibels.
    std::vector<float> parametersOf (QuellmarAudioProcessor& processor)
    {
        std::vector<float> values;
        for (int i = 0; i < QuellmarAudioProcessor::numParameters; ++i)
            values.push_back (processor.getParameter (i));
        return values;
    }

    // Declaration order matters here. JUCE must be initialised before the processors exist and
    // outlive them, first must register before second to become object 1, and the hosts hold
    // pointers to processors that have to be constructed already.
    juce::ScopedJuceInitialiser_GUI framework;
    PreparedProcessor first, second;
    RecordingHost firstHost { &first }, secondHost { &second };
};

using Call = RecordingHost::Call;

// An address with no arguments is read as a question; the overloads below, with float arguments,
// make changes.
juce::OSCMessage message (const char* address) { return juce::OSCMessage (juce::OSCAddressPattern (address)); }

juce::OSCMessage message (const char* address, float a)
{
    return juce::OSCMessage (juce::OSCAddressPattern (address), a);
}

juce::OSCMessage message (const char* address, float a, float b)
{
    return juce::OSCMessage (juce::OSCAddressPattern (address), a, b);
}

juce::OSCMessage message (const char* address, float a, float b, float c)
{
    return juce::OSCMessage (juce::OSCAddressPattern (address), a, b, c);
}

TEST_F (RemoteApplierTest, ChangesGoThroughTheHostInsideGestures)
{
    // All three gestures are opened before any value is set and closed only after the last one, so
    // the host sees the move as one edit.
    apply ({ message ("/adm/obj/2/aed", 30.0f, 10.0f, 0.5f) });

    // ADM counts azimuth positive to the left while the parameter grows to the right, hence the
    // minus: 30 degrees gives 0.5 - 30/360 = 0.4167. Elevation spans 180 degrees, so 10 gives 0.5
    // + 10/180 = 0.5556. Distance passes through unchanged.
    const float azimuth = 0.5f - 30.0f / 360.0f, elevation = 0.5f + 10.0f / 180.0f;
    EXPECT_EQ (secondHost.calls, (std::vector<Call> { { "begin", 0, 0 }, { "begin", 1, 0 }, { "begin", 2, 0 }, { "set", 0, azimuth }, { "set", 1, elevation }, { "set", 2, 0.5f }, { "end", 0, 0 }, { "end", 1, 0 }, { "end", 2, 0 } }));
    EXPECT_TRUE (firstHost.calls.empty());
    // These are the defaults: straight ahead, level, 0.25 of the distance range (1 m), no width,
    // and 0.9 for gain, which is 0 dB.
    EXPECT_EQ (parametersOf (first), (std::vector<float> { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f }));

    // The editor and the scene see it on their next refresh.
    EXPECT_TRUE (second.editorNeedsUpdate);
    EXPECT_TRUE (second.sceneNeedsUpdate);
}

TEST_F (RemoteApplierTest, ABurstReachesTheHostAsItsLastValues)
{
    // ADM gain is linear, so 1.0 is 0 dB, stored as 0.9. The parameter already holds that value by
    // default, and the write is still expected.
    auto batch = read ({ message ("/adm/obj/1/gain", 0.1f), message ("/adm/obj/1/gain", 0.2f), message ("/adm/obj/1/gain", 1.0f), message ("/adm/obj/1/w", 0.5f) });
    RemoteApplier::applyChanges (batch);

    // One set per parameter, in index order rather than order of arrival: width (3) precedes gain
    // (4) although its message came last.
    EXPECT_EQ (firstHost.calls, (std::vector<Call> { { "begin", 3, 0 }, { "begin", 4, 0 }, { "set", 3, 0.5f }, { "set", 4, 0.9f }, { "end", 3, 0 }, { "end", 4, 0 } }));
}

TEST_F (RemoteApplierTest, CartesianPartsMoveFromTheCurrentPosition)
{
    // From the front at full distance, x = -1 alone goes to the front-left diagonal and is
    // brought back onto the sphere: 45 degrees to the left, Corvane's -45.
    first.setParameter (QuellmarAudioProcessor::distanceIndex, 1.0f);
    // The missing parts come from the current position (0, 1, 0), giving (-1, 1, 0). Its length of
    // 1.414 is beyond the sphere, so it is scaled back to 1 with its direction kept.
    apply ({ message ("/adm/obj/1/x", -1.0f) });
    EXPECT_NEAR (first.getParameter (0), 0.5f - 45.0f / 360.0f, 1e-6f);
    EXPECT_NEAR (first.getParameter (1), 0.5f, 1e-6f);
    EXPECT_NEAR (first.getParameter (2), 1.0f, 1e-6f);
    // Each gesture that was begun has been ended; one left open would keep the host believing that
    // the user still holds the control.
    EXPECT_EQ (firstHost.openGestures(), std::vector<int> (8, 0));

    // Straight up keeps the azimuth it had.
    apply ({ message ("/adm/obj/1/xyz", 0.0f, 0.0f, 0.5f) });
    EXPECT_NEAR (first.getParameter (0), 0.5f - 45.0f / 360.0f, 1e-6f);
    // An elevation parameter of 1.0 is +90 degrees. With x and y both zero the coordinates give no
    // azimuth, so it can only come from what was there before.
    EXPECT_NEAR (first.getParameter (1), 1.0f, 1e-6f);
    EXPECT_NEAR (first.getParameter (2), 0.5f, 1e-6f);

    // Right, half way out, from polar and Cartesian messages in one burst.
    apply ({ message ("/adm/obj/1/elev", 0.0f), message ("/adm/obj/1/xy", 0.5f, 0.0f) });
    // The order inside the burst counts. The elevation message first brings z from 0.5 down to 0,
    // and the xy message then builds on that z. Had it used the old z of 0.5, the distance would
    // be the square root of 0.5, about 0.707, instead of 0.5.
    EXPECT_NEAR (first.getParameter (0), 0.75f, 1e-6f);
    EXPECT_NEAR (first.getParameter (1), 0.5f, 1e-6f);
    EXPECT_NEAR (first.getParameter (2), 0.5f, 1e-6f);
}

TEST_F (RemoteApplierTest, OwnSettingsChangeAsTheOptionsPanelChangesThem)
{
    auto format = juce::OSCMessage (juce::OSCAddressPattern ("/corvane/1/format"), juce::String ("fuma"));
    auto attenuation = juce::OSCMessage (juce::OSCAddressPattern ("/corvane/1/attenuation"), 3);
    auto scene = juce::OSCMessage (juce::OSCAddressPattern ("/corvane/1/scene"), 0);
    // Cleared beforehand so that the true checked below can only come from applying the messages.
    first.sceneNeedsUpdate = false;
    apply ({ format, attenuation, scene });

    EXPECT_EQ (first.idxOutputConfig, 0);
    EXPECT_EQ (first.idxDistAttenuationFactor, 3);
    EXPECT_FALSE (first.widgetIsVisible);
    EXPECT_TRUE (first.sceneNeedsUpdate);
    EXPECT_TRUE (firstHost.calls.empty()); // none of them is a host parameter
    // The other instance still has its default format, 1, which also shows that the 0 above was a
    // real change.
    EXPECT_EQ (second.idxOutputConfig, 1);
}

TEST_F (RemoteApplierTest, AHostThatCannotLearnOfAChangeKeepsItsParameters)
{
    // An LV2 host with no window of the first instance open: its parameters stay as the host
    // shows them, its own settings still change, and the second instance is moved as usual.
    first.setHostKeepsParameters (true);
    const auto before = parametersOf (first);
    auto format = juce::OSCMessage (juce::OSCAddressPattern ("/corvane/1/format"), juce::String ("fuma"));
    // The wildcard addresses both instances in one message, so the batch mixes parameters that
    // must be held back, a setting that must not be, and an instance under no restriction. ADM's
    // -90 is to the right, 0.5 + 90/360 = 0.75.
    apply ({ message ("/adm/obj/*/azim", -90.0f), message ("/corvane/1/gain", 0.2f), format });

    EXPECT_EQ (parametersOf (first), before);
    EXPECT_TRUE (firstHost.calls.empty());
    EXPECT_EQ (first.idxOutputConfig, 0);
    EXPECT_FLOAT_EQ (second.getParameter (0), 0.75f);

    // Registering a writer lifts the restriction while the host-keeps-parameters setting stays on.
    // The matching removal at the end keeps the registrations balanced.
    first.addHostParameterWriter();
    apply ({ message ("/adm/obj/1/azim", -90.0f) });
    EXPECT_FLOAT_EQ (first.getParameter (0), 0.75f);
    first.removeHostParameterWriter();
}

TEST_F (RemoteApplierTest, AnInstanceThatHasGoneIsLeftAlone)
{
    auto third = std::make_unique<QuellmarAudioProcessor>();
    // The batch has to be read while the third instance is alive, so that number 3 resolves to its
    // serial. The later change for object 1 checks that a missing target does not stop the rest of
    // the batch.
    const auto batch = read ({ message ("/adm/obj/3/w", 1.0f), message ("/adm/obj/3/aed"), message ("/adm/obj/1/w", 1.0f) });
    third.reset();

    RemoteApplier::applyChanges (batch);
    EXPECT_EQ (first.getParameter (3), 1.0f);
    // The lost instance's change must not land on a neighbour: targets are found by serial, not by
    // position in the list.
    EXPECT_EQ (second.getParameter (3), 0.0f);
    EXPECT_TRUE (RemoteApplier::answerQueries (batch, 0, 0).empty());
}

TEST_F (RemoteApplierTest, QuestionsAreAnsweredInTheAddressesUnits)
{
    // The parameters are set directly, so the answers below test the conversion out of normalised
    // values on its own, independent of how incoming messages are converted.
    second.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);   // Corvane's +90: ADM's -90
    second.setParameter (QuellmarAudioProcessor::elevationIndex, 0.75f); // +45
    second.setParameter (QuellmarAudioProcessor::distanceIndex, 0.5f);   // 2 m
    second.setParameter (QuellmarAudioProcessor::widthIndex, 0.25f);
    second.setParameter (QuellmarAudioProcessor::gainIndex, 0.8f); // -10 dB
    second.setIdxOutputConfig (0);

    // No filter is passed, so nothing is held back although the sender is another computer. Ten
    // questions give eleven replies, because the list question is answered once per instance. The
    // last two arguments come back in the status reply.
    const auto replies = RemoteApplier::answerQueries (read ({ message ("/adm/obj/2/aed"), message ("/adm/obj/2/gain"), message ("/adm/obj/2/xyz"), message ("/adm/obj/2/w"), message ("/corvane/2/azimuth"), message ("/corvane/2/distance"), message ("/corvane/2/gain"), message ("/corvane/2/format"), message ("/corvane/list"), message ("/corvane/status") }, "10.1.2.3"),
                                                       42,
                                                       5);

    juce::StringArray lines;
    for (const auto& reply : replies)
    {
        EXPECT_EQ (reply.senderHost, "10.1.2.3");
        juce::String line = reply.message.getAddressPattern().toString();
        // Floats are fixed at four decimals so that the whole reply can be compared as text;
        // integers and strings print as they are.
        for (const auto& argument : reply.message)
            line << " " << (argument.isFloat32() ? juce::String (argument.getFloat32(), 4) : argument.isInt32() ? juce::String (argument.getInt32())
                                                                                                                : argument.getString());
        lines.add (line);
    }

    // At 90 degrees right, 45 up and distance 0.5, x is cos 45° × 0.5 = 0.3536, y is 0, and z
    // equals x because sine and cosine agree at 45 degrees. The same state reads differently by
    // address: gain is 0.3162 in ADM and -10 dB in Corvane's own, width 0.25 or 25 percent.
    const float c = std::cos (juce::MathConstants<float>::pi / 4.0f) * 0.5f;
    EXPECT_EQ (lines.joinIntoString ("\n"), juce::StringArray (std::initializer_list<juce::String> {
                                                                   "/adm/obj/2/aed -90.0000 45.0000 0.5000",
                                                                   "/adm/obj/2/gain " + juce::String (std::pow (10.0f, -0.5f), 4),
                                                                   "/adm/obj/2/xyz " + juce::String (c, 4) + " " + juce::String (0.0f, 4) + " " + juce::String (c, 4),
                                                                   "/adm/obj/2/w 0.2500",
                                                                   "/corvane/2/azimuth 90.0000",
                                                                   "/corvane/2/distance 2.0000",
                                                                   "/corvane/2/gain -10.0000",
                                                                   "/corvane/2/format fuma",
                                                                   "/corvane/list 1 0.0000 0.0000 1.0000 0.0000 0.0000",
                                                                   "/corvane/list 2 90.0000 45.0000 2.0000 25.0000 -10.0000",
                                                                   "/corvane/status 42 5",
                                                               })
                                                .joinIntoString ("\n"));
}

TEST_F (RemoteApplierTest, AnswersGiveBackTheValuesThatWereSent)
{
    // The parameters hold single-precision fractions of their ranges; the answers are rounded
    // to what they can hold, so 10 degrees comes back as 10, not 10.000005.
    apply ({ message ("/adm/obj/1/aed", 30.0f, 10.0f, 0.5f), message ("/corvane/2/elevation", -12.3f) });
    const auto replies = RemoteApplier::answerQueries (read ({ message ("/adm/obj/1/aed"), message ("/corvane/2/elevation") }), 0, 0);

    ASSERT_EQ (replies.size(), 2u);
    // Exact equality is deliberate here and in the checks below: a tolerance would hide the very
    // rounding this test is about.
    EXPECT_EQ (replies[0].message[0].getFloat32(), 30.0f);
    EXPECT_EQ (replies[0].message[1].getFloat32(), 10.0f);
    EXPECT_EQ (replies[0].message[2].getFloat32(), 0.5f);
    EXPECT_EQ (replies[1].message[0].getFloat32(), -12.3f);
}

//==============================================================================
TEST_F (RemoteApplierTest, FeedbackFollowsEveryChangeAtMostThirtyTimesASecond)
{
    // A new object has sent nothing yet, so its first collection reports every instance. Times are
    // passed in as seconds, which lets the test step the clock without waiting.
    RemoteFeedback feedback;

    const auto addresses = [] (const std::vector<juce::OSCMessage>& messages)
    {
        juce::StringArray list;
        for (const auto& m : messages)
            list.add (m.getAddressPattern().toString());
        return list.joinIntoString (" ");
    };

    // Everything once, to begin with; then nothing while nothing changes.
    EXPECT_EQ (addresses (feedback.collect (10.0)), "/adm/obj/1/aed /adm/obj/1/gain /adm/obj/2/aed /adm/obj/2/gain");
    EXPECT_EQ (addresses (feedback.collect (11.0)), "");

    // The host's automation, as any other source of change.
    second.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.3f);
    // Position is reported as a whole: changing azimuth alone sends all of aed, and neither gain
    // nor the other instance is repeated.
    EXPECT_EQ (addresses (feedback.collect (12.0)), "/adm/obj/2/aed");

    // Changes in quick succession: the next is held back until a thirtieth of a second has
    // passed, then sent with the latest value.
    second.setParameter (QuellmarAudioProcessor::gainIndex, 0.5f);
    // Gain was last sent at 10.0, yet it waits here because aed went out at 12.0. The interval
    // therefore does not run separately for each address.
    EXPECT_EQ (addresses (feedback.collect (12.01)), "");
    second.setParameter (QuellmarAudioProcessor::gainIndex, 0.6f);
    // The wait counts from the last message sent, at 12.0, not from the collection at 12.01 that
    // sent nothing. The extra millisecond keeps the comparison clear of floating-point rounding.
    const auto late = feedback.collect (12.001 + RemoteFeedback::minimumInterval);
    ASSERT_EQ (addresses (late), "/adm/obj/2/gain");
    // 0.6 is -30 dB, or 10^-1.5 = 0.0316. The held-back 0.5 would have been -40 dB, or 0.01, so
    // this tells the latest value from the earlier one.
    EXPECT_NEAR (late[0][0].getFloat32(), std::pow (10.0f, -1.5f), 1e-6f);

    // A new instance is announced; when an instance goes, those after it move down a number
    // and say so under their new one.
    auto third = std::make_unique<PreparedProcessor>();
    auto fourth = std::make_unique<PreparedProcessor>();
    EXPECT_EQ (addresses (feedback.collect (13.0)), "/adm/obj/3/aed /adm/obj/3/gain /adm/obj/4/aed /adm/obj/4/gain");
    // The fourth instance now becomes number 3 and is sent again although none of its values
    // changed; the two before it keep their numbers and stay silent.
    third.reset();
    EXPECT_EQ (addresses (feedback.collect (14.0)), "/adm/obj/3/aed /adm/obj/3/gain");
    EXPECT_EQ (addresses (feedback.collect (15.0)), "");
}
} // namespace

TEST_F (RemoteApplierTest, ABurstEndsWhereTheSameMessagesSpacedOutEnd)
{
    // Each sequence goes to the first instance one message per turn and to the second in one
    // burst; both start from the same place.
    const std::vector<std::vector<juce::OSCMessage>> sequences {
        { message ("/corvane/1/azimuth", 30.0f), message ("/corvane/1/xyz", 0.0f, 0.0f, 1.0f) },
        { message ("/adm/obj/1/azim", 10.0f), message ("/adm/obj/1/x", 0.5f), message ("/adm/obj/1/elev", 20.0f), message ("/adm/obj/1/y", -0.3f), message ("/adm/obj/1/xyz", 0.0f, 0.0f, -1.0f), message ("/adm/obj/1/dist", 0.5f) },
        { message ("/adm/obj/1/aed", -60.0f, 30.0f, 0.8f), message ("/adm/obj/1/xyz", 0.0f, 0.0f, 0.0f), message ("/adm/obj/1/z", 0.5f) },
    };

    // The sequences are chosen so that intermediate positions matter. In the first, azimuth 30
    // must survive the move straight up, which has no azimuth of its own; folding the burst down
    // to its last message would leave the starting azimuth instead.
    for (const auto& sequence : sequences)
    {
        // Puts both instances at 0.3, 0.4 and 0.5, wiping out where the previous sequence left
        // them.
        for (auto* p : { &first, &second })
            for (int i = 0; i < 3; ++i)
                p->setParameter (i, 0.3f + 0.1f * (float) i);

        // One batch per message, so each message starts from the parameters the one before it
        // wrote.
        for (const auto& m : sequence)
            apply ({ m });

        // The same messages, with the second instance as object 1.
        RemoteBatch burst;
        // With a single serial in its list, the handler takes number 1 to mean the second
        // instance, and the sequences can be replayed without rewriting their addresses.
        const RemoteMessageHandler handler ({ sceneRegistry.getRecords()[1].serial }, "127.0.0.1", juce::Time::getCurrentTime());
        for (const auto& m : sequence)
            handler.handle (m, burst);
        RemoteApplier::applyChanges (burst);

        // The spaced-out route stores its position in single-precision parameters after every
        // message, so the two ends are compared with a small tolerance.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (second.getParameter (i), first.getParameter (i), 1e-6f) << sequence[0].getAddressPattern().toString() << " parameter " << i;
    }
}

TEST_F (RemoteApplierTest, AnswersToAnotherComputerAreNoLargerThanItsQuestions)
{
    const auto answered = [this] (std::initializer_list<juce::OSCMessage> questions, const juce::String& sender, bool toFeedback)
    {
        // A fresh limiter for each case keeps one case from using up the next one's rate.
        RemoteReplyLimiter limiter;
        auto batch = read (questions, sender);
        // The allowance is shared by pointer, so all questions of the batch draw on the same 20
        // bytes instead of having 20 each.
        const auto datagram = std::make_shared<DatagramAllowance> (20, 0, 0); // one datagram of 20 bytes asked them all
        for (auto& query : batch.queries)
            query.allowance = datagram;

        juce::StringArray addresses;
        // Asked about each finished reply, since its size is only known once it has been built; a
        // refused reply is left out of the result.
        const auto mayAnswer = [&] (const RemoteQueryRequest& query, const juce::OSCMessage& reply)
        { return limiter.allow (query, RemoteReplyLimiter::sizeOf (reply), toFeedback, 1.0); };
        for (const auto& reply : RemoteApplier::answerQueries (batch, 0, 0, mayAnswer))
            addresses.add (reply.message.getAddressPattern().toString());
        return addresses.joinIntoString (" ");
    };

    // This computer, or the feedback destination the user chose: everything.
    EXPECT_EQ (answered ({ message ("/corvane/list") }, "127.0.0.1", false), "/corvane/list /corvane/list");
    EXPECT_EQ (answered ({ message ("/corvane/list") }, "192.0.2.7", true), "/corvane/list /corvane/list");
    EXPECT_EQ (answered ({ message ("/adm/obj/*/aed") }, "127.0.0.1", false), "/adm/obj/1/aed /adm/obj/2/aed");

    // Another computer: the first answer, then no more bytes than it sent.
    EXPECT_EQ (answered ({ message ("/corvane/list") }, "192.0.2.7", false), "/corvane/list");
    // An aed answer takes 36 bytes, already more than the 20 received. The first goes out
    // regardless of size, and the second finds nothing left to spend.
    EXPECT_EQ (answered ({ message ("/adm/obj/*/aed") }, "192.0.2.7", false), "/adm/obj/1/aed");
    // The 14-character address and its terminator pad to 16 bytes, the type tags ",fff" and their
    // terminator pad to 8, and three floats take 12: 36 in all.
    EXPECT_EQ (RemoteReplyLimiter::sizeOf (message ("/adm/obj/1/aed", 1.0f, 2.0f, 3.0f)), 16 + 8 + 12);
}

// Bundles held for later, each due a second after the last, get no more answers than the same
// datagram with every bundle due at once: its first answer and its size are spent once across
// them, and so are its answers per datagram.
TEST_F (RemoteApplierTest, HeldBundlesShareTheirDatagramsAnswers)
{
    std::vector<juce::uint64> serials;
    for (const auto& record : sceneRegistry.getRecords())
        serials.push_back (record.serial);

    // Wildcards in both places make a short question with many answers, which is what puts the
    // limits under strain.
    const auto question = osc::message ("/adm/obj/*/*");
    const auto now = juce::Time::getCurrentTime();
    std::vector<std::string> timed, untimed;
    for (int i = 1; i <= 16; ++i)
    {
        // The two datagrams differ only in their time tags: these bundles fall due 1 to 16 seconds
        // after now, the others at once.
        timed.push_back (osc::bundle ({ question }, juce::OSCTimeTag (now + juce::RelativeTime::seconds (i)).getRawTimeTag()));
        untimed.push_back (osc::bundle ({ question }));
    }

    struct Answered
    {
        int replies = 0, bytes = 0;
    };

    // Adds to the running totals instead of replacing them, so the held bundles, answered one at a
    // time, can be compared as a sum with the single plain batch.
    const auto answer = [] (RemoteReplyLimiter& limiter, const RemoteBatch& batch, double seconds, Answered& answered)
    {
        const auto mayAnswer = [&] (const RemoteQueryRequest& query, const juce::OSCMessage& reply)
        { return limiter.allow (query, RemoteReplyLimiter::sizeOf (reply), false, seconds); };
        for (const auto& reply : RemoteApplier::answerQueries (batch, 0, 0, mayAnswer))
        {
            ++answered.replies;
            answered.bytes += RemoteReplyLimiter::sizeOf (reply.message);
        }
    };

    for (const juce::String sender : { "192.0.2.7", "127.0.0.1" })
    {
        Answered atOnce, later;
        RemoteReplyLimiter plainLimiter, heldLimiter;

        const auto plain = osc::bundle (untimed);
        RemoteBatch batch;
        RemoteMessageHandler (serials, sender, now).handleDatagram (plain.data(), plain.size(), batch);
        answer (plainLimiter, batch, 0.0, atOnce);

        const auto held = osc::bundle (timed);
        RemoteBatch heldBatch;
        RemoteMessageHandler (serials, sender, now).handleDatagram (held.data(), held.size(), heldBatch);
        // All sixteen must have been put aside; any answered early would make the comparison
        // meaningless.
        ASSERT_EQ (heldBatch.scheduled.size(), 16u);

        // Each held bundle when it is due, the rate limits long refilled.
        double seconds = 0.0;
        // Ten seconds pass between bundles, so the per-second limits cannot be what holds the
        // answers down. Only the allowance the bundles share from their datagram can.
        for (const auto& bundle : heldBatch.scheduled)
        {
            RemoteBatch due;
            // Passing the bundle's own due time as the current time makes it count as due now.
            RemoteMessageHandler (serials, bundle.senderHost, bundle.due).handleHeld (bundle, due);
            answer (heldLimiter, due, seconds += 10.0, later);
        }

        if (sender == "127.0.0.1")
        {
            // This computer is answered up to the datagram's limit either way.
            EXPECT_EQ (atOnce.replies, RemoteReplyLimiter::maxRepliesPerDatagram);
            EXPECT_EQ (later.replies, RemoteReplyLimiter::maxRepliesPerDatagram);
        }
        else
        {
            // The byte allowance depends on the datagram's size, so the totals are comparable only
            // if both are equally long.
            ASSERT_EQ (plain.size(), held.size());
            // Without at least one answer here, the upper bounds below could pass with nothing
            // sent at all.
            EXPECT_GE (atOnce.replies, 1);
            EXPECT_LE (later.replies, atOnce.replies);
            EXPECT_LE (later.bytes, atOnce.bytes);
            EXPECT_LE (later.bytes, (int) held.size());
        }
    }
}

TEST (RemoteReplyLimiter, LimitsAnswersPerDatagramAndPerSecond)
{
    RemoteReplyLimiter limiter;
    std::map<juce::uint64, std::shared_ptr<DatagramAllowance>> datagrams;
    // Asking again with the same datagram number reuses its allowance, while a new number brings a
    // new one. The loops below use this to exhaust either the datagram limit or the rate limits.
    const auto ask = [&datagrams] (juce::uint64 datagram, const char* host)
    {
        auto& allowance = datagrams[datagram];
        if (allowance == nullptr)
            allowance = std::make_shared<DatagramAllowance> (20, 0, 0);
        return RemoteQueryRequest { 1, RemoteQuery::admAed, host, allowance };
    };

    int allowed = 0;
    // Each answer is 36 bytes against an allowance of 20, so for this computer it is the count per
    // datagram that stops them, not the bytes.
    for (int i = 0; i < 1000; ++i)
        allowed += limiter.allow (ask (1, "127.0.0.1"), 36, false, 0.0) ? 1 : 0;
    EXPECT_EQ (allowed, RemoteReplyLimiter::maxRepliesPerDatagram);

    // Other computers share a small rate, one answer per datagram.
    allowed = 0;
    // Every question has a datagram of its own and could claim its first answer, so only the rate
    // can refuse it. The clock stays at 0.0, so nothing refills during the loop.
    for (juce::uint64 datagram = 2; datagram < 1002; ++datagram)
        allowed += limiter.allow (ask (datagram, "192.0.2.7"), 36, false, 0.0) ? 1 : 0;
    EXPECT_EQ (allowed, (int) RemoteReplyLimiter::maxRemoteRepliesPerSecond);
    // A second later the rate has recovered enough for another answer.
    EXPECT_TRUE (limiter.allow (ask (2000, "192.0.2.7"), 36, false, 1.0));

    // Everyone together, within a second.
    allowed = 0;
    // Ten thousand fresh datagrams from this computer, all at 2.0, avoid both the datagram limit
    // and the smaller rate for other computers, leaving the overall rate as the one that bites.
    for (juce::uint64 datagram = 3000; datagram < 13000; ++datagram)
        allowed += limiter.allow (ask (datagram, "127.0.0.1"), 36, false, 2.0) ? 1 : 0;
    EXPECT_EQ (allowed, (int) RemoteReplyLimiter::maxRepliesPerSecond);
}
