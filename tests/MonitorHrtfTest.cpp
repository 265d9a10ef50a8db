// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor with a user's HRTF file: chosen, designed in the background and swapped in,
// kept by the project (also where the file is gone), refused when unusable with the filters
// playing left alone, and shown on the editor's HRTF line.

#include "ImageComparison.h"

#include "monitor/editor/MonitorEditor.h"
#include "monitor/processor/MonitorAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace corvane::test;

namespace
{
// Every test of the fixture needs this file: SetUp asserts that it exists, so a machine without it
// fails these tests rather than skipping them.
const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");

/** Waits until the condition holds, for as long as a loaded machine may need. */
template<typename Condition>
bool waitFor (Condition condition)
{
    // The steady clock keeps a change of the system's time from ending the wait early or
    // stretching it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes (2);

    // The condition is asked before the time, so one that already holds returns at once. The loop
    // only sleeps and runs no message loop: what is waited for has to come from another thread.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > give_up)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// True means that the load has ended, not that the file was taken: a refused file changes the
// version too, and the caller reads the status or the last problem to tell the two apart.
bool loadAndWait (MonitorAudioProcessor& processor, const juce::File& file)
{
    // Read before the request. Read after it, a quick load could already have changed the version,
    // and the wait would look for a second change that never comes.
    const auto before = processor.getHrtfVersion();
    processor.loadHrtfFile (file.getFullPathName());
    return waitFor ([&]
                    { return processor.getHrtfVersion() != before && !processor.isHrtfBusy(); });
}

/** The same noise, in every direction's mixture, through a freshly prepared processor. */
juce::AudioBuffer<float> render (MonitorAudioProcessor& processor)
{
    // Preparing anew and seeding alike make two renders comparable sample by sample: what differs
    // then comes from the filters, not from the input or from what an earlier render left behind.
    processor.prepareToPlay (48000.0, 256);
    juce::Random random (7);
    juce::AudioBuffer<float> all (2, 256 * 40);
    juce::AudioBuffer<float> block (4, 256);
    juce::MidiBuffer midi;

    for (int b = 0; b < 40; ++b)
    {
        // All four channels are filled again for each block, because processBlock writes its
        // output over the input in the same buffer.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, (random.nextFloat() - 0.5f) * (c == 0 ? 0.5f : 0.3f));

        processor.processBlock (block, midi);

        // The two ears come back in channels 0 and 1. Block b lands at b * 256, so the 40 blocks
        // fill the 10240 samples exactly.
        for (int c = 0; c < 2; ++c)
            all.copyFrom (c, b * 256, block, c, 0, 256);
    }

    return all;
}

// The peak difference over both ears. Callers compare it with 0.0f where two renders must match
// exactly; b needs at least as many samples as a.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

// Gives each test a folder of its own with a copy of the set, so a test may delete the file or
// write settings there without touching the installed one.
class MonitorHrtfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (kemar.existsAsFile());
        // This only picks an unused name; the directory itself is made by the next call.
        folder = juce::File::createTempFile ("hrtf");
        ASSERT_TRUE (folder.createDirectory());
        copy = folder.getChildFile ("listener.sofa");
        ASSERT_TRUE (kemar.copyFileTo (copy));
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Declared first and so destroyed last of the members. The processors and editors are locals
    // of the test bodies, so they are gone before the framework shuts down.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::File folder, copy;
};
} // namespace

TEST_F (MonitorHrtfTest, AChosenFileIsDesignedAndAProjectKeepsItWhereTheFileIsGone)
{
    MonitorAudioProcessor first;
    const auto builtIn = render (first);

    ASSERT_TRUE (loadAndWait (first, copy));
    const auto status = first.getHrtfStatus();
    // Stops here if the file was refused, since the later checks would then only compare the
    // built-in set with itself.
    ASSERT_FALSE (status.source.builtIn) << status.problem;
    EXPECT_EQ (status.source.name, "MIT KEMAR, normal pinna");
    EXPECT_TRUE (first.getHrtfLine().startsWith ("HRTF: MIT KEMAR, normal pinna (")) << first.getHrtfLine();
    EXPECT_TRUE (first.getHrtfLine().contains ("% of the sphere")) << first.getHrtfLine();
    EXPECT_TRUE (first.getLastProblem().isEmpty()) << first.getLastProblem();

    // Designed here from the file the built-in filters were designed from: the same sound.
    const auto designed = render (first);
    // The limit scales with the left ear's peak: at a peak of 0.2 the renders may differ by 2e-6.
    // Rounding in the design passes, another set of filters does not.
    EXPECT_LT (largestDifference (designed, builtIn), 1.0e-5f * designed.getMagnitude (0, 0, designed.getNumSamples()));

    juce::MemoryBlock state;
    first.getStateInformation (state);
    // Deleted after the state was taken and before it is restored, so the second processor can get
    // the filters from the project alone.
    ASSERT_TRUE (copy.deleteFile());

    MonitorAudioProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (second.getHrtfLine().contains ("kept in the project: listener.sofa is not on this computer")) << second.getHrtfLine();
    // There is no wait after setStateInformation: the kept filters must be in place when it
    // returns, and give exactly the samples of the processor that saved them.
    EXPECT_EQ (largestDifference (render (second), designed), 0.0f);

    // The built-in set, one choice away, and a project of it restores it.
    second.useBuiltInHrtf();
    EXPECT_EQ (second.getHrtfLine(), juce::String (MonitorAudioProcessor::hrtfCredit));
    EXPECT_EQ (largestDifference (render (second), builtIn), 0.0f);

    juce::MemoryBlock builtInState;
    second.getStateInformation (builtInState);
    // 12 + 6 * 4 is 36 bytes, far too few for filters: a project with the built-in set must not
    // carry them.
    EXPECT_EQ (builtInState.getSize(), 12u + 6u * 4u);
    // The first processor still plays the chosen file, so this restore has to replace a set, not
    // merely leave the default alone.
    first.setStateInformation (builtInState.getData(), (int) builtInState.getSize());
    EXPECT_EQ (largestDifference (render (first), builtIn), 0.0f);
}

TEST_F (MonitorHrtfTest, TheEditorShowsTheSetAndItsCoverage)
{
    MonitorAudioProcessor processor;
    // createEditor hands over ownership. The editor is declared after the processor and so is
    // destroyed before it.
    std::unique_ptr<MonitorEditor> editor (dynamic_cast<MonitorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getAboutLines().getCreditLabel().getText(), juce::String (MonitorAudioProcessor::hrtfCredit));
    EXPECT_TRUE (editor->getHrtfButton().isVisible());

    const auto menu = editor->makeHrtfMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text);
    // The three escaped bytes are the UTF-8 ellipsis; the wrapper is needed because a plain char
    // string is taken as ASCII.
    EXPECT_TRUE (items.contains (juce::CharPointer_UTF8 ("Choose a SOFA file\xe2\x80\xa6")));
    EXPECT_TRUE (items.contains ("Built-in (MIT KEMAR)"));

    ASSERT_TRUE (loadAndWait (processor, copy));
    // Called by hand, since nothing here runs the message loop that would fire the timer.
    editor->timerCallback();
    EXPECT_EQ (editor->getAboutLines().getCreditLabel().getText(), processor.getHrtfLine());

    const juce::File artifacts (CORVANE_ARTIFACTS_DIR);
    const auto image = paintAtScale (editor->getWidth(), editor->getHeight(), 1.0f, [&] (juce::Graphics& g)
                                     { editor->paintEntireComponent (g, false); });
    const auto file = artifacts.getChildFile ("monitor-editor-hrtf.png");
    artifacts.createDirectory();
    // A FileOutputStream appends to a file that exists, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

TEST_F (MonitorHrtfTest, UnusableFilesSayWhyAndTheFiltersPlayingStay)
{
    const juce::File files (CORVANE_SOFA_FILES);
    const auto sphere = files.getChildFile ("good/rigid_sphere.sofa");
    ASSERT_TRUE (sphere.existsAsFile());

    MonitorAudioProcessor processor;
    ASSERT_TRUE (loadAndWait (processor, sphere));
    // A set other than the built-in one, so that a refusal that fell back to the built-in filters
    // would show in the name and in the sound.
    ASSERT_EQ (processor.getHrtfStatus().source.name, "Rigid sphere, radius 8.75 cm") << processor.getLastProblem();
    const auto playing = render (processor);

    auto broken = files.getChildFile ("broken").findChildFiles (juce::File::findFilesAndDirectories, false, "*.sofa");
    broken.add (folder.getChildFile ("no such file.sofa"));
    // Keeps the loop below from passing with nothing to check if the folder is empty or was moved.
    ASSERT_GE (broken.size(), 20);

    for (const auto& file : broken)
    {
        ASSERT_TRUE (loadAndWait (processor, file)) << file.getFileName();
        const auto problem = processor.getLastProblem();
        EXPECT_TRUE (problem.startsWith ("HRTF not loaded from " + file.getFileName() + ": ")) << problem;
        // After the prefix there must be more than ten characters, so an empty or token reason
        // fails.
        EXPECT_GT (problem.length(), ("HRTF not loaded from " + file.getFileName() + ": ").length() + 10) << problem;
        EXPECT_FALSE (problem.containsAnyOf ("\r\n")) << problem;
        EXPECT_EQ (processor.getHrtfStatus().source.name, "Rigid sphere, radius 8.75 cm") << file.getFileName();
    }

    // Rendered once after all the refusals and compared exactly: not one of them may have altered
    // the filters.
    EXPECT_EQ (largestDifference (render (processor), playing), 0.0f);
}

TEST_F (MonitorHrtfTest, TheSettingsGiveNewInstancesTheirSet)
{
    // A settings folder of the test's own: other tests' instances must not start with this set.
    const auto before = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ASSERT_EQ (setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1), 0);
    const auto settings = folder.getChildFile ("Kestrune/CorvaneMonitor.settings");

    {
        MonitorAudioProcessor chooser;
        ASSERT_TRUE (loadAndWait (chooser, copy));
        EXPECT_TRUE (MonitorAudioProcessor::setDefaultHrtf (copy.getFullPathName()));
    }

    EXPECT_TRUE (settings.loadFileAsString().contains ("defaultHrtf")) << settings.loadFileAsString();
    EXPECT_TRUE (settings.loadFileAsString().contains ("oscPort")) << settings.loadFileAsString();

    {
        MonitorAudioProcessor fresh;
        // The constructor returns while the default set is still being designed, so both are
        // awaited: the work done and the chosen set in place.
        ASSERT_TRUE (waitFor ([&]
                              { return !fresh.isHrtfBusy() && !fresh.getHrtfStatus().source.builtIn; }))
            << fresh.getLastProblem();
        EXPECT_EQ (fresh.getHrtfStatus().source.path, copy.getFullPathName().toStdString());

        // A project's own choice wins over the default, the built-in set included.
        MonitorAudioProcessor builtIn;
        juce::MemoryBlock state;
        builtIn.getStateInformation (state);
        MonitorAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (restored.getHrtfStatus().source.builtIn);
        // Checked again once idle: a design of the default begun by the constructor must not
        // replace the restored choice when it finishes.
        ASSERT_TRUE (waitFor ([&]
                              { return !restored.isHrtfBusy(); }));
        EXPECT_TRUE (restored.getHrtfStatus().source.builtIn);
    }

    EXPECT_TRUE (MonitorAudioProcessor::setDefaultHrtf ({}));
    EXPECT_FALSE (settings.loadFileAsString().contains ("defaultHrtf"));
    MonitorAudioProcessor plain;
    EXPECT_TRUE (plain.getHrtfStatus().source.builtIn);
    // No wait this time: without a default, a new instance has nothing to design in the
    // background.
    EXPECT_FALSE (plain.isHrtfBusy());

    setenv ("XDG_CONFIG_HOME", before.toRawUTF8(), 1);
}
