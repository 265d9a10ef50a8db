// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "remote/RemoteMessageHandler.h"
#include "remote/OscPacketReader.h"

#include "OscBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvane;
namespace osc = corvane::test::osc;

namespace
{
/** Three objects, with serials that are not their numbers. */
const std::vector<juce::uint64> threeObjects { 101, 102, 103 };

// Six decimals without their trailing zeros, or "_" for a part that is not set. The zeros go first
// and the point second: "10.000000" becomes "10." and then "10". The point is what stops the first
// step from eating the zero of the 10.
juce::String number (const std::optional<double>& value)
{
    return value ? juce::String (*value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : juce::String ("_");
}

const char* queryName (RemoteQuery query)
{
    // Indexed by the value of the enumeration, so the order here has to follow RemoteQuery; a
    // value added or moved there shifts the names. "gain" and "gain(dB)" are separate entries
    // because the ADM and the own address ask for different units.
    const char* names[] = { "azim", "elev", "dist", "aed", "x", "y", "z", "xy", "xyz", "w", "gain", "azimuth", "elevation", "distance", "width", "gain(dB)", "format", "attenuation", "scene", "list", "status" };
    return names[(int) query];
}

/** The batch as one line: "102 p(0.416667,_,_) g=0.9 | ?101 aed", for readable failures. */
std::string describe (const RemoteBatch& batch)
{
    juce::StringArray parts;

    for (const auto& [serial, change] : batch.changes)
    {
        juce::String text (serial);

        // The steps are printed in the order they are applied, "p" for parameters and "c" for
        // cartesian coordinates, so an expected text also fixes how they were merged.
        for (const auto& step : change.position)
            text << (step.kind == PositionChange::Kind::parameters ? " p(" : " c(")
                 << number (step.parts[0]) << "," << number (step.parts[1]) << "," << number (step.parts[2]) << ")";

        // Printed when set, whatever the value: "scene=0" is a change to hidden, while no "scene"
        // at all means that it was left alone. The same goes for the values below.
        if (change.width)
            text << " w=" << number (*change.width);
        if (change.gain)
            text << " g=" << number (*change.gain);
        if (change.outputConfig)
            text << " format=" << *change.outputConfig;
        if (change.attenuation)
            text << " attenuation=" << *change.attenuation;
        if (change.showInScene)
            text << " scene=" << (int) *change.showInScene;

        parts.add (text);
    }

    // Questions always come last in the text, so it does not tell where among the changes they
    // arrived.
    for (const auto& query : batch.queries)
        parts.add ("?" + juce::String (query.serial) + " " + queryName (query.what));

    return parts.joinIntoString (" | ").toStdString();
}

// Runs one message through a handler of its own. The sender's address is fixed, so that the test
// of the cases can find it again in the questions.
RemoteBatch handled (const juce::OSCMessage& message)
{
    RemoteBatch batch;
    RemoteMessageHandler (threeObjects, "10.0.0.7", juce::Time::getCurrentTime()).handle (message, batch);
    return batch;
}

// For a call without arguments this overload wins over the template below, which would also accept
// an empty list. No arguments make the message a question.
juce::OSCMessage message (const char* address) { return juce::OSCMessage (juce::OSCAddressPattern (address)); }

template<typename... Args>
juce::OSCMessage message (const char* address, Args... args)
{
    // The type of each argument decides its OSC type: 1.0f is sent as a float, 1 as an integer, a
    // juce::String as a string. "FormatAsANumber" and "IntegersCountAsNumbers" depend on that. The
    // braces keep the line from being read as the declaration of a function.
    juce::OSCMessage m { juce::OSCAddressPattern (address) };
    (m.addArgument (juce::OSCArgument (args)), ...);
    return m;
}

struct Case
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    juce::OSCMessage message;
    std::string expected; // empty: ignored
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Expected values are normalised parameters. ADM azimuth 30 is 0.5 - 30/360 = 0.416667, own
// azimuth 90 is 0.5 + 90/360 = 0.75, and elevation 45 is 0.5 + 45/180 = 0.75. Gain is (dB + 90) /
// 100: linear 0.5 is -6.0206 dB and gives 0.839794, unity gives 0.9. Cartesian parts keep their
// values. Limiting is not wrapping: azimuth 270 stops at 180 and gives 0, where a wrapped -90
// would give 0.75. One argument can serve several values: 9 for {azim,elev} gives 0.475 and 0.55.
const Case addressCases[] = {
    // ADM-OSC, in its units and signs.
    { "AdmAzimuthIsPositiveToTheLeft", message ("/adm/obj/2/azim", 30.0f), "102 p(0.416667,_,_)" },
    { "AdmElevation", message ("/adm/obj/1/elev", 45.0f), "101 p(_,0.75,_)" },
    { "AdmDistanceIsNormalised", message ("/adm/obj/3/dist", 0.5f), "103 p(_,_,0.5)" },
    { "AedSetsTheThreeTogether", message ("/adm/obj/1/aed", 30.0f, 10.0f, 0.5f), "101 p(0.416667,0.555556,0.5)" },
    { "IntegersCountAsNumbers", message ("/adm/obj/1/aed", -90, 0, 1), "101 p(0.75,0.5,1)" },
    { "CartesianX", message ("/adm/obj/2/x", 0.5f), "102 c(0.5,_,_)" },
    { "CartesianY", message ("/adm/obj/2/y", -0.25f), "102 c(_,-0.25,_)" },
    { "CartesianZ", message ("/adm/obj/2/z", 1.0f), "102 c(_,_,1)" },
    { "CartesianXy", message ("/adm/obj/2/xy", 0.1f, 0.2f), "102 c(0.1,0.2,_)" },
    { "CartesianXyz", message ("/adm/obj/2/xyz", -1.0f, 0.0f, 0.0f), "102 c(-1,0,0)" },
    { "WidthIsNormalised", message ("/adm/obj/1/w", 0.25f), "101 w=0.25" },
    { "LinearGainBecomesDecibels", message ("/adm/obj/1/gain", 0.5f), "101 g=0.839794" },
    { "UnityGainIsZeroDecibels", message ("/adm/obj/1/gain", 1.0f), "101 g=0.9" },

    // Corvane's own, in the editor's units and signs.
    { "OwnAzimuthIsPositiveToTheRight", message ("/corvane/1/azimuth", 90.0f), "101 p(0.75,_,_)" },
    { "OwnElevationInDegrees", message ("/corvane/1/elevation", -45.0f), "101 p(_,0.25,_)" },
    { "OwnDistanceInMetres", message ("/corvane/2/distance", 2.0f), "102 p(_,_,0.5)" },
    { "OwnWidthInPercent", message ("/corvane/3/width", 50.0f), "103 w=0.5" },
    { "OwnGainInDecibels", message ("/corvane/3/gain", -6.0f), "103 g=0.84" },
    { "FormatFuma", message ("/corvane/1/format", juce::String ("fuma")), "101 format=0" },
    { "FormatAmbixInAnyCase", message ("/corvane/1/format", juce::String ("AmbiX")), "101 format=1" },
    { "Attenuation", message ("/corvane/1/attenuation", 3), "101 attenuation=3" },
    { "HiddenFromTheScene", message ("/corvane/2/scene", 0), "102 scene=0" },

    // Finite values beyond a range are limited to it.
    { "AzimuthBeyondAHalfTurnIsLimited", message ("/adm/obj/1/azim", 270.0f), "101 p(0,_,_)" },
    { "ElevationBelowTheFloorIsLimited", message ("/adm/obj/1/elev", -120.0f), "101 p(_,0,_)" },
    { "DistanceBeyondTheSphereIsLimited", message ("/adm/obj/1/dist", 3.0f), "101 p(_,_,1)" },
    { "NegativeGainIsTheLowest", message ("/adm/obj/1/gain", -1.0f), "101 g=0" },
    { "HugeGainIsTheHighest", message ("/adm/obj/1/gain", 1000.0f), "101 g=1" },
    { "CoordinateBeyondOneIsLimited", message ("/adm/obj/1/x", 2.0f), "101 c(1,_,_)" },
    { "WidthBeyondOneIsLimited", message ("/adm/obj/1/w", 1.5f), "101 w=1" },
    { "AttenuationBeyondFiveIsLimited", message ("/corvane/1/attenuation", 9), "101 attenuation=5" },
    { "OwnGainBeyondTenDecibelsIsLimited", message ("/corvane/1/gain", 40.0f), "101 g=1" },

    // Patterns select several objects or values.
    { "StarSelectsEveryObject", message ("/adm/obj/*/gain", 1.0f), "101 g=0.9 | 102 g=0.9 | 103 g=0.9" },
    { "QuestionMarkSelectsOneCharacter", message ("/adm/obj/?/w", 1.0f), "101 w=1 | 102 w=1 | 103 w=1" },
    { "CharacterRange", message ("/adm/obj/[2-3]/w", 1.0f), "102 w=1 | 103 w=1" },
    { "NegatedCharacterSet", message ("/adm/obj/[!2]/w", 1.0f), "101 w=1 | 103 w=1" },
    { "StringSet", message ("/adm/obj/{1,3}/w", 1.0f), "101 w=1 | 103 w=1" },
    { "PatternOverValues", message ("/adm/obj/1/{azim,elev}", 9.0f), "101 p(0.475,0.55,_)" },
    { "PatternOverEveryPart", message ("/*/*/2/w", 1.0f), "102 w=1" },
    { "StarsInARowAreOneStar", message ("/adm/obj/**/w", 1.0f), "101 w=1 | 102 w=1 | 103 w=1" },

    // No arguments: a question.
    { "QuestionAboutOneValue", message ("/adm/obj/2/azim"), "?102 azim" },
    { "QuestionAboutEveryObject", message ("/adm/obj/*/aed"), "?101 aed | ?102 aed | ?103 aed" },
    { "OwnQuestion", message ("/corvane/3/format"), "?103 format" },
    { "ListQuestion", message ("/corvane/list"), "?0 list" },
    { "StatusQuestion", message ("/corvane/status"), "?0 status" },

    // Ignored, and counted.
    { "UnknownValue", message ("/adm/obj/1/mute", 1), "" },
    { "UnknownRoot", message ("/panner/1/azim", 1.0f), "" },
    { "ObjectThatDoesNotExist", message ("/adm/obj/4/azim", 1.0f), "" },
    { "ObjectZero", message ("/adm/obj/0/azim", 1.0f), "" },
    { "ObjectWithALeadingZero", message ("/adm/obj/01/azim", 1.0f), "" },
    { "NegativeObject", message ("/adm/obj/-1/azim", 1.0f), "" },
    { "HugeObject", message ("/adm/obj/99999999999999999999/azim", 1.0f), "" },
    { "NotANumber", message ("/adm/obj/1/azim", nan), "" },
    { "Infinity", message ("/adm/obj/1/gain", infinity), "" },
    { "NotANumberAmongThree", message ("/adm/obj/1/aed", 1.0f, -infinity, 1.0f), "" },
    { "TextForANumber", message ("/adm/obj/1/azim", juce::String ("left")), "" },
    { "TooFewArguments", message ("/adm/obj/1/aed", 1.0f, 2.0f), "" },
    { "TooManyArguments", message ("/adm/obj/1/azim", 1.0f, 2.0f), "" },
    { "UnknownFormat", message ("/corvane/1/format", juce::String ("binaural")), "" },
    { "FormatAsANumber", message ("/corvane/1/format", 1), "" },
    { "EmptyPartOfTheAddress", message ("/adm//obj/1/azim", 1.0f), "" },
    { "ExtraPartOfTheAddress", message ("/adm/obj/1/azim/extra", 1.0f), "" },
    { "ListWithArguments", message ("/corvane/list", 1), "" },
    { "PatternMatchingNoObject", message ("/adm/obj/[5-9]/w", 1.0f), "" },
    { "PatternTooCostlyToMatch", message ("/adm/obj/*1*2*3*/w", 1.0f), "" },
};

// GoogleTest finds this by its name and signature in the namespace of Case. Without it, a failure
// would show the raw bytes of the case instead of its name.
void PrintTo (const Case& c, std::ostream* stream)
{
    *stream << c.name;
}

class RemoteAddresses : public ::testing::TestWithParam<Case>
{
};

TEST_P (RemoteAddresses, BecomeChangesOrQuestions)
{
    const auto& c = GetParam();
    const auto batch = handled (c.message);

    // An ignored message has to leave the batch without any change or question. For
    // "NotANumberAmongThree" that means the two good numbers are not applied either.
    EXPECT_EQ (describe (batch), c.expected);
    // Messages are counted, not their effects: one that sets three objects through a pattern is
    // still one received.
    EXPECT_EQ (batch.received, 1);
    EXPECT_EQ (batch.ignored, c.expected.empty() ? 1 : 0);

    for (const auto& query : batch.queries)
        EXPECT_EQ (query.senderHost, "10.0.0.7");
}

// Names each test after its case, which allows a single one to be picked with a filter, for
// example Remote/RemoteAddresses.BecomeChangesOrQuestions/CartesianX.
INSTANTIATE_TEST_SUITE_P (Remote, RemoteAddresses, ::testing::ValuesIn (addressCases), [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (RemoteMessageHandler, WithoutInstancesEveryObjectAddressIsIgnored)
{
    RemoteBatch batch;
    // The pattern is valid but there is nothing it could select, which counts the same as an
    // address that does not exist.
    RemoteMessageHandler ({}, {}, juce::Time::getCurrentTime()).handle (message ("/adm/obj/*/gain", 1.0f), batch);
    EXPECT_EQ (describe (batch), "");
    EXPECT_EQ (batch.ignored, 1);
}

//==============================================================================
TEST (RemoteMessageHandler, BundlesApplyTogetherWithTheLastValueOfEach)
{
    const auto inner = osc::bundle ({ osc::floats ("/adm/obj/2/w", { 0.5f }), osc::floats ("/adm/obj/2/unknown", { 0.5f }) });
    // Object 1 gets its azimuth twice. The later -90 wins and gives 0.5 + 90/360 = 0.75, and the
    // elevation in between is kept: 0.5 + 20/180 = 0.611111. The nested bundle goes into the same
    // batch as the messages around it.
    const auto datagram = osc::bundle ({ osc::floats ("/adm/obj/1/azim", { 10.0f }), osc::floats ("/adm/obj/1/elev", { 20.0f }), osc::floats ("/adm/obj/1/azim", { -90.0f }), inner, osc::message ("/adm/obj/1/aed") });

    RemoteBatch batch;
    RemoteMessageHandler (threeObjects, "127.0.0.1", juce::Time::getCurrentTime()).handleDatagram (datagram.data(), datagram.size(), batch);

    // The question comes after the changes of the same batch, so it is answered with them.
    EXPECT_EQ (describe (batch), "101 p(0.75,0.611111,_) | 102 w=0.5 | ?101 aed");
    // Three changes, the two messages of the inner bundle and the question. The bundles themselves
    // are not counted; the one ignored is the unknown value for object 2.
    EXPECT_EQ (batch.received, 6);
    EXPECT_EQ (batch.ignored, 1);
}

TEST (RemoteMessageHandler, BundlesForLaterAreHeldAndTooDistantOnesIgnored)
{
    // Taken once and used both for the time tags and as the handler's clock, so the distances
    // between them are exact however slowly the test runs.
    const auto now = juce::Time::getCurrentTime();
    const auto at = [] (juce::Time time)
    { return juce::OSCTimeTag (time).getRawTimeTag(); };

    // One bundle is a second late and is applied at once, one is due in two seconds and is held,
    // and one is an hour ahead and is refused.
    const auto datagram = osc::bundle ({ osc::bundle ({ osc::floats ("/adm/obj/1/w", { 0.1f }) }, at (now - juce::RelativeTime::seconds (1.0))),
                                         osc::bundle ({ osc::floats ("/adm/obj/2/w", { 0.2f }) }, at (now + juce::RelativeTime::seconds (2.0))),
                                         osc::bundle ({ osc::floats ("/adm/obj/3/w", { 0.3f }) }, at (now + juce::RelativeTime::hours (1.0))) });

    RemoteBatch batch;
    RemoteMessageHandler (threeObjects, "127.0.0.1", now).handleDatagram (datagram.data(), datagram.size(), batch);

    EXPECT_EQ (describe (batch), "101 w=0.1");
    ASSERT_EQ (batch.scheduled.size(), 1u);
    ASSERT_NE (batch.scheduled[0].allowance, nullptr);
    // The allowance carries the size of the whole datagram and not that of the held bundle alone.
    EXPECT_EQ (batch.scheduled[0].allowance->size, (int) datagram.size());
    // The late message and the refused one. The held message is not counted yet; that happens when
    // it runs.
    EXPECT_EQ (batch.received, 2);
    EXPECT_EQ (batch.ignored, 1);

    // When it is due, the held bundle runs like any other.
    RemoteBatch later;
    // The handler is given the due time as its clock, so the test need not wait two seconds. The
    // sender's address comes from the held bundle, since the datagram itself is gone by then.
    RemoteMessageHandler (threeObjects, batch.scheduled[0].senderHost, batch.scheduled[0].due).handleHeld (batch.scheduled[0], later);
    EXPECT_EQ (describe (later), "102 w=0.2");
}

TEST (RemoteMessageHandler, AMalformedDatagramIsOneIgnoredMessage)
{
    // One well-formed message followed by a bundle nested deeper than a datagram may.
    auto deep = osc::bundle ({ osc::floats ("/adm/obj/1/w", { 1.0f }) });
    // Wraps the bundle once for each permitted level, and the datagram below adds another around
    // it, so the limit is exceeded whether or not the outermost one counts.
    for (int depth = 1; depth <= OscPacketReader::maxBundleDepth; ++depth)
        deep = osc::bundle ({ deep });
    const auto datagram = osc::bundle ({ osc::floats ("/adm/obj/2/w", { 1.0f }), deep });

    RemoteBatch batch;
    RemoteMessageHandler (threeObjects, {}, juce::Time::getCurrentTime()).handleDatagram (datagram.data(), datagram.size(), batch);
    // The good message for object 2 comes first and is still not applied: a datagram takes effect
    // as a whole or not at all. It also counts as a single message, whatever it held.
    EXPECT_EQ (describe (batch), "");
    EXPECT_EQ (batch.received, 1);
    EXPECT_EQ (batch.ignored, 1);
}

//==============================================================================
TEST (RemoteBatchTest, BurstsFoldIntoTheLastValuePerInstanceAndParameter)
{
    RemoteBatch pending;
    // One handler serves all the messages here. What they change is collected in the batch passed
    // in, not in the handler.
    const RemoteMessageHandler handler (threeObjects, {}, juce::Time::getCurrentTime());

    // Whole numbers are exact in a float, so the loop includes both ends and runs 181 times.
    for (float azimuth = -90.0f; azimuth <= 90.0f; azimuth += 1.0f)
    {
        RemoteBatch arrived;
        handler.handle (message ("/adm/obj/1/azim", azimuth), arrived);
        handler.handle (message ("/adm/obj/2/gain", 0.5f), arrived);
        pending.append (std::move (arrived));
    }

    RemoteBatch last;
    handler.handle (message ("/adm/obj/1/elev", 45.0f), last);
    pending.append (std::move (last));

    // The last azimuth is 90 degrees to the left: 0.5 - 90/360 = 0.25. The elevation came in a
    // later batch and still joins the same step, because nothing of another kind lies between
    // them.
    EXPECT_EQ (describe (pending), "101 p(0.25,0.75,_) | 102 g=0.839794");
    // Folding drops values but not counts: two messages in each of the 181 passes, and the
    // elevation at the end.
    EXPECT_EQ (pending.received, 2 * 181 + 1);
}

TEST (RemoteBatchTest, PositionKeepsTheOrderOfItsKinds)
{
    const auto polar = [] (std::optional<double> a, std::optional<double> e, std::optional<double> d)
    { return PositionChange { PositionChange::Kind::parameters, { a, e, d } }; };
    const auto cartesian = [] (std::optional<double> x, std::optional<double> y, std::optional<double> z)
    { return PositionChange { PositionChange::Kind::cartesian, { x, y, z } }; };

    InstanceChange change;
    // Five changes leave four steps. The first polar one stands alone, the two cartesian ones stay
    // separate although they follow each other, and the last two polar ones merge into one step
    // with azimuth 0.5 and elevation 0.75. The first azimuth must not be merged with the later
    // one, as the cartesian steps between them start from the position it set.
    change.changePosition (polar (0.25, {}, {}));
    change.changePosition (cartesian (0.5, {}, {}));
    change.changePosition (cartesian ({}, 0.5, {}));
    change.changePosition (polar ({}, 0.75, {}));
    change.changePosition (polar (0.5, {}, {}));
    ASSERT_EQ (change.position.size(), 4u);
    EXPECT_EQ (change.position[1].parts[0], 0.5);
    EXPECT_EQ (change.position[2].parts[1], 0.5);
    EXPECT_EQ (change.position[3].parts[0], 0.5);
    EXPECT_EQ (change.position[3].parts[1], 0.75);

    // A whole position replaces whatever came before it, unless it is on the vertical axis,
    // where it keeps the azimuth before it.
    change.changePosition (cartesian (0.0, 0.0, 1.0));
    // Straight up, with x and y both 0, has no azimuth of its own. The earlier steps still decide
    // it, so this one is added as a fifth.
    ASSERT_EQ (change.position.size(), 5u);
    // All three parts are given, so nothing earlier can matter and one step is left. The cartesian
    // position after it is off the vertical axis and replaces it in the same way.
    change.changePosition (polar (0.1, 0.2, 0.3));
    ASSERT_EQ (change.position.size(), 1u);
    change.changePosition (cartesian (0.0, 0.5, 0.5));
    ASSERT_EQ (change.position.size(), 1u);

    // A stream that alternates part by part keeps only the latest steps.
    for (int i = 0; i < 3 * (int) InstanceChange::maxPositionSteps; ++i)
        change.changePosition (i % 2 == 0 ? cartesian (0.1 * i, {}, {}) : polar ({}, 0.01 * i, {}));
    // The alternation keeps neighbouring steps from merging, so the list would grow without end.
    // The test leaves room between the limit and twice the limit, and does not fix when the oldest
    // steps are dropped.
    EXPECT_GE (change.position.size(), InstanceChange::maxPositionSteps);
    EXPECT_LE (change.position.size(), 2 * InstanceChange::maxPositionSteps);
    // The last pass has to be a polar one for this to hold, since a cartesian step has no second
    // part here. That is so as long as maxPositionSteps is even.
    EXPECT_EQ (change.position.back().parts[1], 0.01 * (3 * (int) InstanceChange::maxPositionSteps - 1));
}
} // namespace

namespace
{
//==============================================================================
TEST (RemoteMessageHandler, ADatagramCostsNoMoreThanItsAllowanceWhateverItHolds)
{
    // 128 objects with the serials 1001 to 1128, so that a single message with a pattern already
    // costs a lot of work.
    std::vector<juce::uint64> manyObjects;
    for (juce::uint64 serial = 1; serial <= 128; ++serial)
        manyObjects.push_back (1000 + serial);

    // Every value of every object, again and again, and the list as often.
    std::vector<std::string> elements (1800, osc::floats ("/adm/obj/*/*", { 0.5f }));
    elements.insert (elements.end(), 400, osc::message ("/corvane/list"));
    const auto datagram = osc::bundle (elements);

    RemoteBatch batch;
    RemoteMessageHandler (manyObjects, "127.0.0.1", juce::Time::getCurrentTime()).handleDatagram (datagram.data(), datagram.size(), batch);

    // The pattern is matched once (128), then each message changes 128 objects, until the
    // allowance is spent; the rest are ignored. The list is asked once.
    const int changing = (int) (RemoteMessageHandler::maxWorkPerDatagram / 128) - 1;
    // Messages that come after the allowance is spent still count as received: 1800 changes and
    // 400 questions.
    EXPECT_EQ (batch.received, 2200);
    // None of the 400 list questions is among the ignored ones, although they follow the changes
    // that used up the allowance. They are folded into one question instead.
    EXPECT_EQ (batch.ignored, 1800 - changing);
    EXPECT_EQ (batch.changes.size(), 128u);
    ASSERT_EQ (batch.queries.size(), 1u);
    EXPECT_EQ (batch.queries[0].what, RemoteQuery::list);

    // A second datagram has an allowance of its own.
    RemoteBatch next;
    RemoteMessageHandler (manyObjects, "127.0.0.1", juce::Time::getCurrentTime()).handle (message ("/adm/obj/*/gain", 1.0f), next);
    EXPECT_EQ (next.ignored, 0);

    // The same kind of datagram as bundles held for one time: together they spend one allowance.
    const auto now = juce::Time::getCurrentTime();
    const auto due = juce::OSCTimeTag (now + juce::RelativeTime::seconds (1.0)).getRawTimeTag();
    // 64 bundles of 30 messages, 1920 in all, with the same time tag, so that they are due
    // together.
    std::vector<std::string> bundles (64, osc::bundle (std::vector<std::string> (30, osc::floats ("/adm/obj/*/*", { 0.5f })), due));
    const auto held = osc::bundle (bundles);
    // Checked first, because a datagram over the size limit would test that limit and not the
    // allowance.
    ASSERT_LE (held.size(), OscPacketReader::maxPacketSize);

    RemoteBatch heldBatch;
    RemoteMessageHandler (manyObjects, "127.0.0.1", now).handleDatagram (held.data(), held.size(), heldBatch);
    ASSERT_EQ (heldBatch.scheduled.size(), 64u);

    int heldChanging = 0;
    // Each bundle gets a new handler and a new batch, as if it ran by itself. What ties them
    // together is the allowance they carry from their common datagram; were it per handler, 64
    // bundles could do 64 times the work.
    for (const auto& bundle : heldBatch.scheduled)
    {
        RemoteBatch later;
        RemoteMessageHandler (manyObjects, bundle.senderHost, bundle.due).handleHeld (bundle, later);
        // Messages received but not ignored are those that changed something.
        heldChanging += later.received - later.ignored;
    }

    // Each bundle matches the pattern again (128), so they change no more than the plain datagram.
    EXPECT_GT (heldChanging, 0);
    EXPECT_LE (heldChanging, changing);
    // Reading it from the first bundle is enough, as the bundles of a datagram share one
    // allowance: the work of the later ones shows here too.
    EXPECT_EQ (heldBatch.scheduled[0].allowance->workLeft, 0u);
}
} // namespace
