// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FreshState.h"
#include "TestHelpers.h"

#include "processor/SavedState.h"
#include "processor/StateXmlReader.h"
#include "scene/TransparentWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <random>

using namespace corvane::test;

namespace
{

/** A blob around any text, with the length field given or the text's own length. */
juce::MemoryBlock blobOf (const juce::String& text, std::optional<int> lengthField = {}, juce::uint32 magic = 0x21324356)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream stream (blob, false);
    stream.writeInt ((int) magic);
    stream.writeInt (lengthField.value_or ((int) text.getNumBytesAsUTF8()));
    stream << text;
    stream.writeByte (0);
    stream.flush();
    return blob;
}

/** A valid header followed by 400 random bytes, the length field saying 400. */
juce::MemoryBlock randomBytesAfterHeader()
{
    std::mt19937 random (3);
    juce::MemoryBlock blob;
    juce::MemoryOutputStream stream (blob, false);
    stream.writeInt (0x21324356);
    stream.writeInt (400);
    for (int i = 0; i < 400; ++i)
        stream.writeByte ((char) random());
    stream.flush();
    return blob;
}

juce::MemoryBlock blobOfChildren (const juce::String& children)
{
    return blobOf ("<Root>" + children + "</Root>");
}

class SavedStateTest : public ::testing::Test
{
protected:
    void SetUp() override { resetSceneStatics(); }
    void TearDown() override { resetSceneStatics(); }

    void restore (const juce::MemoryBlock& blob) { processor.setStateInformation (blob.getData(), (int) blob.getSize()); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
};
} // namespace

TEST_F (SavedStateTest, FreshInstanceSavesTheExact532Bytes)
{
    const auto blob = save();
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    ASSERT_EQ (blob.getSize(), 532u);
    EXPECT_EQ (std::vector<int> (bytes, bytes + 8), (std::vector<int> { 0x56, 0x43, 0x32, 0x21, 0x0b, 0x02, 0x00, 0x00 }));  // 523
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes + 8), 523), freshStateXml);
    EXPECT_EQ (bytes[531], 0);
    EXPECT_EQ (blob, blobOf (freshStateXml));

    // The framework's reader agrees with the layout.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 15);
}

TEST_F (SavedStateTest, RoundTripRestoresEverythingToSixDigits)
{
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.123456789f);
    processor.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.7f);
    processor.setParameter (QuellmarAudioProcessor::elevationIndex, 0.3f);
    processor.setParameter (QuellmarAudioProcessor::distanceIndex, 0.1f);
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 1.0f);
    processor.idxGUI = 1;
    processor.setIdxOutputConfig (0);
    processor.setIdxDistAttenuationFactor (4);
    processor.widgetColour = 0x0012ab34;
    processor.widgetIsVisible = false;
    transparentWindowX = -20;
    transparentWindowY = 33;
    transparentWindowWidth = 640;
    transparentWindowHeight = 480;
    transparentWindowIsVisible = true;

    const auto blob = save();
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.contains ("<widgetColour>12ab34</widgetColour>")) << text;
    EXPECT_TRUE (text.contains ("<Gain>0.123457</Gain>")) << text;
    resetSceneStatics();

    QuellmarAudioProcessor restored;
    restored.editorNeedsUpdate = false;
    restored.sceneNeedsUpdate = false;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (restored.getParameter (i), processor.getParameter (i), 5e-7f) << i;

    EXPECT_EQ (restored.getParameter (QuellmarAudioProcessor::gainIndex), 0.123457f);
    EXPECT_EQ (restored.idxGUI, 1);
    EXPECT_EQ (restored.idxOutputConfig, 0);
    EXPECT_EQ (restored.idxDistAttenuationFactor, 4);
    EXPECT_EQ (restored.widgetColour, 0x0012ab34u);
    EXPECT_FALSE (restored.widgetIsVisible);
    EXPECT_TRUE (restored.editorNeedsUpdate);
    EXPECT_TRUE (restored.sceneNeedsUpdate);
    EXPECT_EQ (transparentWindowX, -20);
    EXPECT_EQ (transparentWindowY, 33);
    EXPECT_EQ (transparentWindowWidth, 640);
    EXPECT_EQ (transparentWindowHeight, 480);
    EXPECT_TRUE (transparentWindowIsVisible);

    // The encoders end where the saved parameters put them, whatever the order.
    EXPECT_EQ (restored.getFirstEncoder().getDistanceGain(), processor.getFirstEncoder().getDistanceGain());
    EXPECT_EQ (restored.getFirstEncoder().getAzimuthSine(), processor.getFirstEncoder().getAzimuthSine());
    EXPECT_EQ (restored.getSecondEncoder().getElevationSine(), processor.getSecondEncoder().getElevationSine());
}

TEST_F (SavedStateTest, HandEditedBlobsAreReadLeniently)
{
    struct Case
    {
        const char* children;
        std::function<void (QuellmarAudioProcessor&)> check;
    };

    const Case cases[] {
        { "<gain>0.5</gain>", [] (auto& p) { EXPECT_EQ (p.getParameter (4), 0.5f); } },  // any case
        { "<Azi>0.1</Azi><Azi>0.3</Azi>", [] (auto& p) { EXPECT_EQ (p.getParameter (0), 0.3f); } },  // later wins
        { "<Bogus>7</Bogus><Width>0.5</Width>", [] (auto& p) { EXPECT_EQ (p.getParameter (3), 0.5f); } },
        { "<Gain>5</Gain>", [] (auto& p) { EXPECT_EQ (p.getParameter (4), 5.0f); } },  // not range-checked
        { "<Gain>abc</Gain>", [] (auto& p) { EXPECT_EQ (p.getParameter (4), 0.0f); } },
        { "<idxOutputConfig>2</idxOutputConfig>", [] (auto& p) { EXPECT_EQ (p.idxOutputConfig, 2); } },
        { "<idxDistAttenuationFactor>9</idxDistAttenuationFactor>",
          [] (auto& p) { EXPECT_FLOAT_EQ (p.getFirstEncoder().getAttenuationExponent(), 3.0f); } },
        { "<idxGUI>-1.9</idxGUI>", [] (auto& p) { EXPECT_EQ (p.idxGUI, -1); } },  // truncated towards zero
        { "<idxGUI>1e30</idxGUI>", [] (auto& p) { EXPECT_EQ (p.idxGUI, INT_MAX); } },
        { "<transparentWindowIsVisible>0.5</transparentWindowIsVisible>", [] (auto&) { EXPECT_TRUE (transparentWindowIsVisible); } },
        { "<widgetIsVisible>0.5</widgetIsVisible>", [] (auto& p) { EXPECT_FALSE (p.widgetIsVisible); } },
        { "<widgetIsVisible> -3x</widgetIsVisible>", [] (auto& p) { EXPECT_TRUE (p.widgetIsVisible); } },
        { "<widgetColour>#FF-00-80-40 !</widgetColour>", [] (auto& p) { EXPECT_EQ (p.widgetColour, 0xff008040u); } },
        { "<widgetColour>none</widgetColour>", [] (auto& p) { EXPECT_EQ (p.widgetColour, 0x0000000eu); } },
        { "<Gain>0.5<b>ignored 0.7</b></Gain>", [] (auto& p) { EXPECT_EQ (p.getParameter (4), 0.5f); } },
    };

    for (const auto& c : cases)
    {
        QuellmarAudioProcessor p;
        const auto blob = blobOfChildren (c.children);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        c.check (p);
        EXPECT_EQ (p.getParameter (QuellmarAudioProcessor::elevationIndex), 0.5f) << "untouched key changed: " << c.children;
        resetSceneStatics();
    }

    // The root's own tag is not checked.
    const auto otherRoot = blobOf ("<Something><Dist>0.75</Dist></Something>");
    restore (otherRoot);
    EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::distanceIndex), 0.75f);
}

TEST_F (SavedStateTest, NumbersBeyondTheFloatRangeLeaveTheValueAsItWas)
{
    // 1e39 becomes infinity as a float: like NaN or infinity from a host, it is ignored, and the
    // parameter keeps its value. Numbers within the float range still go through unchecked.
    const float before[] { 0.3f, 0.6f, 0.2f, 0.7f, 0.65f };
    for (int index = 0; index < 5; ++index)
        processor.setParameter (index, before[index]);

    restore (blobOfChildren ("<Azi>1e39</Azi><Ele>-1e39</Ele><Dist>1e400</Dist><Width>3.5e38</Width><Gain>-1E39</Gain>"));

    for (int index = 0; index < 5; ++index)
        EXPECT_EQ (processor.getParameter (index), before[index]) << "parameter " << index;

    EXPECT_TRUE (processor.editorNeedsUpdate); // the restore itself still completes

    restore (blobOfChildren ("<Azi>3e38</Azi>"));
    EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::azimuthIndex), 3e38f);

    juce::AudioBuffer<float> buffer (4, 1024);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 1024);
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 1024; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << channel << ", " << i;
    }
}

TEST_F (SavedStateTest, BoundsAndVisibilityReachAnExistingSceneWindow)
{
    processor.prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);

    // Without a height the other bounds are stored, but the window stays where it is.
    restore (blobOfChildren ("<transparentWindowX>10</transparentWindowX><transparentWindowWidth>300</transparentWindowWidth>"));
    EXPECT_EQ (transparentWindowX, 10);
    EXPECT_EQ (sceneWindow->getBounds(), juce::Rectangle<int> (100, 100, 535, 320));

    restore (blobOfChildren ("<transparentWindowHeight>200</transparentWindowHeight><transparentWindowIsVisible>1</transparentWindowIsVisible>"));
    EXPECT_EQ (sceneWindow->getBounds(), juce::Rectangle<int> (10, 100, 300, 200));
    EXPECT_TRUE (sceneWindow->isVisible());

    // Absurd bounds are limited to what a window can take; the statics follow the window.
    restore (blobOfChildren ("<transparentWindowWidth>2000000000</transparentWindowWidth><transparentWindowHeight>-5</transparentWindowHeight>"));
    EXPECT_EQ (sceneWindow->getWidth(), 16384);
    EXPECT_EQ (sceneWindow->getHeight(), 0);
    EXPECT_EQ (transparentWindowWidth, 16384);
}

TEST_F (SavedStateTest, UnreadableBlobsChangeNothing)
{
    const auto good = blobOf (freshStateXml);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (goodBytes, 8) },
        { "other magic", blobOf ("<Root><Gain>0.1</Gain></Root>", {}, 0x21324357) },
        { "zero length", blobOf ("<Root><Gain>0.1</Gain></Root>", 0) },
        { "negative length", blobOf ("<Root><Gain>0.1</Gain></Root>", -7) },
        { "truncated", juce::MemoryBlock (goodBytes, 300) },
        { "not xml", blobOf ("Gain = 0.1") },
        { "binary after the header", randomBytesAfterHeader() },
        { "nested too deeply", blobOf (juce::String::repeatedString ("<a>", 5000) + "<Gain>0.1</Gain>") },
    };

    for (auto& [name, blob] : cases)
    {
        QuellmarAudioProcessor p;
        p.setParameter (QuellmarAudioProcessor::gainIndex, 0.3f);
        p.editorNeedsUpdate = false;
        p.sceneNeedsUpdate = false;

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (p.getParameter (QuellmarAudioProcessor::gainIndex), 0.3f) << name;
        EXPECT_FALSE (p.editorNeedsUpdate) << name;
        EXPECT_FALSE (p.sceneNeedsUpdate) << name;
    }

    processor.setStateInformation (nullptr, 532);  // a host that hands over nothing
}

TEST_F (SavedStateTest, LengthFieldIsHonouredWithinTheData)
{
    // Text beyond the length field is not read; a length past the end stops at the end.
    const juce::String xml = "<Root><Gain>0.2</Gain></Root>";
    restore (blobOf (xml + "<Azi>0.9</Azi>", (int) xml.getNumBytesAsUTF8()));
    EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::gainIndex), 0.2f);
    EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.5f);

    restore (blobOf ("<Root><Gain>0.4</Gain></Root>", 100000));
    EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::gainIndex), 0.4f);
}

TEST_F (SavedStateTest, MutatedBlobsNeverCrash)
{
    // A quick seeded fuzz of real blobs; the sanitizer build runs a coverage-guided one.
    std::mt19937 random (20261213);
    const auto original = save();

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock blob (original);
        auto* bytes = static_cast<juce::uint8*> (blob.getData());
        const int edits = 1 + (int) (random() % 8);

        for (int e = 0; e < edits; ++e)
            bytes[8 + random() % (blob.getSize() - 8)] = (juce::uint8) random();

        if (round % 5 == 0)
            blob.setSize (8 + random() % (blob.getSize() - 8));

        if (round % 7 == 0)
            reinterpret_cast<juce::uint8*> (blob.getData())[4 + random() % 4] = (juce::uint8) random();

        QuellmarAudioProcessor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 8u);
        resetSceneStatics();
    }
}

TEST (StateXmlReader, ReadsTheRootsChildrenAndRefusesBrokenDocuments)
{
    using Children = std::vector<std::pair<std::string, std::string>>;

    struct Case
    {
        const char* document;
        bool wellFormed;
        Children children;
    };

    const Case cases[] {
        { "<Root><Gain>0.9</Gain><Azi>0.5</Azi></Root>", true, { { "Gain", "0.9" }, { "Azi", "0.5" } } },
        { "<?xml version=\"1.0\"?>\n<!-- saved -->\n<Root a='1'>\n  <Gain> 0.9 </Gain>\n  <Empty/>\n</Root>\n", true,
          { { "Gain", " 0.9 " }, { "Empty", "" } } },
        { "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r><Gain>&a;1</Gain></r>", true, { { "Gain", "&a;1" } } },
        { "<R><W>a<b>b<c>c</c></b><!-- x -->d<![CDATA[<e>]]></W>tail</R>", true, { { "W", "abcd<e>" } } },
        { "<R><W>&lt;&#65;&#x42;&amp;&bogus;&#xZZ;</W></R>", true, { { "W", "<AB&&bogus;&#xZZ;" } } },
        { "<R><W>  </W><V> x </V></R>", true, { { "W", "" }, { "V", " x " } } },
        { "<R/>", true, {} },
        { "<R><W>1</W></R><trailing>", true, { { "W", "1" } } },
        { "<R><W>1</V></R>", false, {} },
        { "<R><W>1</W>", false, {} },
        { "<R><W>1<?pi?</W></R>", false, {} },
        { "text<R></R>", false, {} },
        { "", false, {} },
        { "<R><W attr=\"a>b\">1</W></R>", true, { { "W", "1" } } },
        { "<R><W attr=\"unterminated>1</W></R>", false, {} },
    };

    for (const auto& c : cases)
    {
        std::vector<StateXmlReader::Child> children;
        EXPECT_EQ (StateXmlReader::read (juce::String::fromUTF8 (c.document), children), c.wellFormed) << c.document;

        Children read;
        for (const auto& child : children)
            read.emplace_back (child.tag.toStdString(), child.text.toStdString());

        EXPECT_EQ (read, c.children) << c.document;
    }

    // Nesting deeper than any state needs is refused rather than followed.
    std::vector<StateXmlReader::Child> children;
    const auto deep = "<R>" + juce::String::repeatedString ("<a>", 300) + juce::String::repeatedString ("</a>", 300) + "</R>";
    EXPECT_FALSE (StateXmlReader::read (deep, children));
    const auto fine = "<R>" + juce::String::repeatedString ("<a>", 100) + "x" + juce::String::repeatedString ("</a>", 100) + "</R>";
    EXPECT_TRUE (StateXmlReader::read (fine, children));
    EXPECT_EQ (children.front().text, "x");
}

TEST_F (SavedStateTest, BlobsTheFuzzerKeepsNeverCrash)
{
    // Inputs that once crashed or hung a reader, kept as the fuzzer's seeds.
    const juce::File corpus (CORVANE_FUZZ_CORPUS_DIR);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (files.size(), 3);

    for (const auto& file : files)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        QuellmarAudioProcessor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        resetSceneStatics();
    }
}
