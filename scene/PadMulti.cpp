// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PadMulti.h"

#include "MachineScene.h"
#include "SourceLabel.h"
#include "SourceShape.h"
#include "editor/PadDrawing.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "processor/SceneWindowState.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr double hoverThreshold = 0.005;    // squared distance in pad units
const juce::Colour gridColour (0x7f0b72f2); // half-transparent accent, 0x7f: withAlpha (0.5f) would give 0x80
const juce::Colour backHalfColour (0x2e000000);
const juce::Colour facingColour (0xfff2b233);
constexpr float facingLineWidth = 2.0f;

} // namespace

PadMulti::PadMulti() = default;

void PadMulti::copyScene()
{
    // This program's instances, then those of every other Corvane process of this computer.
    sceneRegistry.copyRecordsInto (records);
    MachineScene::ofProcess().appendOthersInto (records);
    MachineScene::ofProcess().copyListenersInto (listeners);

    // Each numbered as remote control numbers it: in the order of the computer's scene.
    MachineScene::ofProcess().sceneOrder (records, order);

    for (size_t rank = 0; rank < order.size(); ++rank)
        records[order[rank]].objectNumber = (int) rank + 1;
}

int PadMulti::objectNumberOf (juce::uint64 serial)
{
    copyScene();

    for (const auto& record : records)
        if (record.serial == serial)
            return record.objectNumber;

    return 0;
}

bool PadMulti::isInScene (juce::uint64 serial) const
{
    SceneSource other;
    return MachineScene::isElsewhereSerial (serial) ? MachineScene::ofProcess().findOther (serial, other)
                                                    : sceneRegistry.findSerial (serial) >= 0;
}

int PadMulti::getHoveredIndex() const
{
    return hoveredSerial != 0 ? sceneRegistry.findSerial (hoveredSerial) : -1;
}

void PadMulti::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    copyScene();

    // Behind the grid: the half of the scene a listener has at its back. With several
    // listeners, the first one's (lines mark all of them).
    if (!listeners.empty())
        paintBackHalf (g, listeners.front());

    g.setColour (gridColour);

    // One column every 45 degrees of azimuth, edges included.
    for (int i = 0; i <= 8; ++i)
        g.drawLine ((float) i * width / 8.0f, 0.0f, (float) i * width / 8.0f, height, 1.0f);

    // Rows at +72, +36, 0, -36 and -72 degrees of elevation.
    const float first = height * 18.0f / 180.0f;
    const float step = height * 36.0f / 180.0f;

    for (int j = 0; j <= 4; ++j)
        g.drawLine (0.0f, first + (float) j * step, width, first + (float) j * step, 1.0f);

    for (const auto& listener : listeners)
        paintFacing (g, listener);

    // Later records are drawn over earlier ones; a source wholly outside the area being painted
    // would change none of its pixels.
    const bool withLabels = sceneShowsTrackNames;

    for (size_t position = 0; position < records.size(); ++position)
    {
        const auto& source = records[position];

        if (!source.isVisible)
            continue;

        const SourceShape shape (source, width, height, source.serial == hoveredSerial);

        if (g.clipRegionIntersects (shape.getBounds()))
            shape.draw (g, scratchPath);

        if (withLabels)
            paintLabel (g, source, (int) position);
    }
}

void PadMulti::paintBackHalf (juce::Graphics& g, const MachineScene::Listener& listener)
{
    // More than 90 degrees from the facing: a half turn of the pad's width starting a quarter
    // past it, carried round the edges.
    const auto width = (float) getWidth();
    const auto start = (listener.azimuth + 0.25f) * width;
    g.setColour (backHalfColour);

    for (const float shift : { -width, 0.0f })
        g.fillRect (juce::Rectangle<float> (start + shift, 0.0f, 0.5f * width, (float) getHeight()));
}

void PadMulti::paintFacing (juce::Graphics& g, const MachineScene::Listener& listener)
{
    // At either edge when it faces the back.
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto x = listener.azimuth * width;
    g.setColour (facingColour);

    for (const float shift : { -width, 0.0f, width })
    {
        const auto at = x + shift;

        if (at < -8.0f || at > width + 8.0f)
            continue;

        g.fillRect (juce::Rectangle<float> (at - 0.5f * facingLineWidth, 0.0f, facingLineWidth, height));

        // A small arrowhead at the top says it is the way the listener faces.
        scratchPath.clear();
        scratchPath.addTriangle (at - 6.0f, 0.0f, at + 6.0f, 0.0f, at, 8.0f);
        g.fillPath (scratchPath);
    }
}

void PadMulti::paintLabel (juce::Graphics& g, const SceneSource& source, int position)
{
    const SourceLabel label (source, position, (float) getWidth(), (float) getHeight());

    if (g.clipRegionIntersects (label.getBounds()))
        label.draw (g);
}

void PadMulti::resized()
{
    // The framework repaints a resized pad whole; from here on changes are tracked at this size.
    repaintWhatChanged();
}

void PadMulti::repaintWhatChanged()
{
    copyScene();
    changedArea.clear();
    shownSources.update (records, hoveredSerial, getWidth(), getHeight(), changedArea, sceneShowsTrackNames);

    // A listener's facing and back half reach across the whole pad (its elevation is not drawn).
    const auto facesAsShown = [this]
    {
        return std::equal (listeners.begin(), listeners.end(), shownListeners.begin(), shownListeners.end(), [] (const auto& a, const auto& b)
                           { return a.id == b.id && a.azimuth == b.azimuth; });
    };

    if (!facesAsShown())
    {
        shownListeners = listeners;
        changedArea.clear();
        changedArea.add (getLocalBounds());
    }

    paddrawing::repaintRows (*this, changedArea);
}

juce::uint64 PadMulti::findSourceAt (juce::Point<int> position)
{
    // A pad without an area maps no position to the scene.
    if (getWidth() <= 0 || getHeight() <= 0)
        return 0;

    const float u = (float) position.x / (float) getWidth();
    const float v = (float) position.y / (float) getHeight();

    float best = 10000.0f;
    juce::uint64 bestSerial = 0;

    // Hidden sources can be picked too; among equals the later record wins.
    copyScene();

    for (const auto& source : records)
    {
        // Across the left and right edges too: azimuth is circular, and so is the drawing.
        const float dy = source.padY - v;
        const float across = std::abs (source.padX - u);
        const float dx = juce::jmin (across, 1.0f - across);
        const float d = dy * dy + dx * dx;

        if (d <= best)
        {
            best = d;
            bestSerial = source.serial;
        }
    }

    return (double) best < hoverThreshold ? bestSerial : 0;
}

void PadMulti::pickSourceAt (juce::Point<int> position)
{
    hoveredSerial = findSourceAt (position);
}

void PadMulti::sceneChanged()
{
    if (hoveredSerial != 0 && !isInScene (hoveredSerial))
        hoveredSerial = 0;

    // A drag keeps its source; a pointer at rest picks whatever now lies under it.
    if (isMouseOver() && !isMouseButtonDown())
        pickSourceAt (getMouseXYRelative());

    repaintWhatChanged();
}

void PadMulti::mouseMove (const juce::MouseEvent& event)
{
    pickSourceAt (event.getPosition());
    repaintWhatChanged();
}

void PadMulti::mouseExit (const juce::MouseEvent&)
{
    hoveredSerial = 0;
    repaintWhatChanged();
}

// In the calls below, the host may delete or release the instance inside any notification; the
// next one is sent only if the instance is still there.
void PadMulti::beginGestures()
{
    // Another process's source: its owner opens the gesture when the first move comes.
    if (MachineScene::isElsewhereSerial (hoveredSerial))
        return;

    sceneRegistry.callOwner (hoveredSerial, [] (QuellmarAudioProcessor& owner)
                             {
                                 if (owner.beginParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex))
                                     owner.beginParameterChangeGesture (QuellmarAudioProcessor::elevationIndex); });
}

void PadMulti::endGestures()
{
    if (MachineScene::isElsewhereSerial (hoveredSerial))
    {
        MachineScene::ofProcess().requestMove (hoveredSerial, lastDragAzimuth, lastDragElevation, MoveRequest::last);
        return;
    }

    sceneRegistry.callOwner (hoveredSerial, [] (QuellmarAudioProcessor& owner)
                             {
                                 if (owner.endParameterChangeGesture (QuellmarAudioProcessor::azimuthIndex))
                                     owner.endParameterChangeGesture (QuellmarAudioProcessor::elevationIndex); });
}

juce::String PadMulti::getTooltip()
{
    SceneSource other;

    if (MachineScene::isElsewhereSerial (hoveredSerial) && MachineScene::ofProcess().findOther (hoveredSerial, other))
    {
        const auto n = juce::String (objectNumberOf (hoveredSerial));
        const auto named = other.trackName.isNotEmpty() ? " \"" + other.trackName + "\"" : juce::String();
        const auto text = "Object " + n + named + " of " + other.processName + " (process " + juce::String ((juce::int64) other.processId)
                          + ")  (OSC /adm/obj/" + n + ", /corvane/" + n + ")";
        return other.isPrepared ? text : text + "\nTo move it here, open its window: its host learns of changes only from there.";
    }

    const int position = getHoveredIndex();

    if (position < 0)
        return {};

    const auto n = juce::String (objectNumberOf (hoveredSerial));
    const auto record = sceneRegistry.getRecord (position);
    const auto trackName = record.serial == hoveredSerial ? record.trackName : juce::String();
    const auto named = trackName.isNotEmpty() ? " \"" + trackName + "\"" : juce::String();
    const auto name = "Object " + n + named + "  (OSC /adm/obj/" + n + ", /corvane/" + n + ")";

    if (!refusesMoves (hoveredSerial))
        return name;

    return name + "\nTo move it here, open its window: its host learns of changes only from there.";
}

bool PadMulti::refusesMoves (juce::uint64 serial)
{
    // Another process's source says whether its owner takes moves.
    SceneSource other;

    if (MachineScene::isElsewhereSerial (serial))
        return MachineScene::ofProcess().findOther (serial, other) && !other.isPrepared;

    // An instance the scene cannot reach now (released, gone) is not driven anyway.
    bool refuses = false;
    sceneRegistry.callOwner (serial, [&refuses] (QuellmarAudioProcessor& owner)
                             { refuses = !owner.mayChangeParametersFromOutside(); });
    return refuses;
}

juce::PopupMenu::Options PadMulti::menuOptionsAt (juce::Point<int> click) const
{
    // A one-pixel area at the click, in this pad's own coordinates turned into the screen's:
    // the framework opens a menu aligned to a non-empty area at that area's corner, where a bare
    // point would send it towards the wider side of the display (the left, from the right half
    // of a display at 200 %).
    return juce::PopupMenu::Options()
        .withTargetComponent (const_cast<PadMulti*> (this))
        .withTargetScreenArea (localAreaToGlobal (juce::Rectangle<int> (click.x, click.y, 1, 1)));
}

void PadMulti::showMenu (juce::Point<int> click)
{
    // Without a display (a test runner) there is nowhere to show a menu.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel()); // the scene window's, not whatever is the default
    menu.addItem (1, juce::String::fromUTF8 ("Remote control (OSC)\xe2\x80\xa6"));
    menu.addItem (showTrackNamesItem, "Show track names", true, sceneShowsTrackNames);

    menu.showMenuAsync (menuOptionsAt (click), [pad = juce::Component::SafePointer<PadMulti> (this)] (int chosen)
                        {
                            if (chosen == 1 && pad != nullptr && pad->onRemoteControlRequested)
                                pad->onRemoteControlRequested();

                            if (chosen == showTrackNamesItem && pad != nullptr)
                                pad->setShowsTrackNames (!sceneShowsTrackNames); });
}

void PadMulti::setShowsTrackNames (bool shows)
{
    sceneShowsTrackNames = shows;
    repaintWhatChanged();
}

void PadMulti::mouseDown (const juce::MouseEvent& event)
{
    pressOpensMenu = event.mods.isPopupMenu();
    dragging = false;

    if (pressOpensMenu)
    {
        showMenu (event.getPosition());
        return;
    }

    // The press takes what lies under it now, which is what the pad shows as picked.
    pickSourceAt (event.getPosition());
    dragging = hoveredSerial != 0 && !refusesMoves (hoveredSerial);

    if (!dragging)
        return;

    // Deleting the last instance deletes the scene window, and this pad with it.
    const SafePointer<PadMulti> pad (this);
    beginGestures();

    if (pad != nullptr)
        dragSourceTo (event);
}

void PadMulti::mouseDrag (const juce::MouseEvent& event)
{
    if (dragging)
        dragSourceTo (event);
}

void PadMulti::dragSourceTo (const juce::MouseEvent& event)
{
    if (hoveredSerial == 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto u = (float) padgeometry::wrapAround ((double) event.x / (double) getWidth());
    const auto v = (float) juce::jlimit (0.0, 1.0, (double) event.y / (double) getHeight());

    // The instance may have gone since the press (its selection goes with it), or the host may
    // have released it (the scene does not drive it then, so its source stays where it is).
    if (!isInScene (hoveredSerial))
    {
        hoveredSerial = 0;
        repaintWhatChanged();
        return;
    }

    // Another process's source: a request its owner applies through its host.
    if (MachineScene::isElsewhereSerial (hoveredSerial))
    {
        lastDragAzimuth = u;
        lastDragElevation = 1.0f - v;

        if (MachineScene::ofProcess().requestMove (hoveredSerial, u, 1.0f - v, MoveRequest::moving))
            repaintWhatChanged();

        return;
    }

    // Deleting the last instance deletes the scene window, and this pad with it.
    const SafePointer<PadMulti> pad (this);
    const bool sent = sceneRegistry.callOwner (hoveredSerial, [u, v] (QuellmarAudioProcessor& owner)
                                               { owner.setDirectionNotifyingHost (u, 1.0f - v); });

    if (sent && pad != nullptr)
    {
        sceneRegistry.setPadPosition (hoveredSerial, u, v);
        repaintWhatChanged();
    }
}

void PadMulti::mouseUp (const juce::MouseEvent&)
{
    // Cleared first: ending the gestures may delete this pad (see dragSourceTo).
    if (std::exchange (dragging, false))
        endGestures();
}

void PadMulti::mouseDoubleClick (const juce::MouseEvent&)
{
    if (hoveredSerial == 0 || pressOpensMenu || refusesMoves (hoveredSerial))
        return;

    if (MachineScene::isElsewhereSerial (hoveredSerial))
    {
        if (MachineScene::ofProcess().requestMove (hoveredSerial, 0.5f, 0.5f, MoveRequest::last))
            repaintWhatChanged();

        return;
    }

    const SafePointer<PadMulti> pad (this);
    const bool sent = sceneRegistry.callOwner (hoveredSerial, [] (QuellmarAudioProcessor& owner)
                                               {
                                                   constexpr auto azimuth = QuellmarAudioProcessor::azimuthIndex;
                                                   constexpr auto elevation = QuellmarAudioProcessor::elevationIndex;

                                                   if (owner.beginParameterChangeGesture (azimuth)
                                                       && owner.beginParameterChangeGesture (elevation)
                                                       && owner.setDirectionNotifyingHost (0.5f, 0.5f)
                                                       && owner.endParameterChangeGesture (azimuth))
                                                       owner.endParameterChangeGesture (elevation); });

    if (sent && pad != nullptr && sceneRegistry.setPadPosition (hoveredSerial, 0.5f, 0.5f))
        repaintWhatChanged();
}
