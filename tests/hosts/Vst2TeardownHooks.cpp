// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// What a user does in the scene window and through remote control, exported from a test build of
// the VST 2 module (the plug-in's own sources and the framework's VST 2 client) for
// vst2_teardown_host_test, which loads it as a host loads the plug-in.
//
// The host's thread runs the plug-in's event loop, as a Linux host does while an editor is open:
// the scene, remote control and the host's callbacks then all run on that one thread.

#include "TestHelpers.h"
#include "Vst2TeardownEventLoop.h"

#include "processor/SceneWindowState.h"
#include "remote/RemoteApplier.h"
#include "scene/PadMulti.h"
#include "scene/TransparentPadGUI.h"

#define CORVANE_TEST_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
PadMulti* scenePad()
{
    return sceneWindowContent != nullptr ? &sceneWindowContent->getPad() : nullptr;
}
} // namespace

CORVANE_TEST_EXPORT void corvaneTestHostDrivesEvents();
CORVANE_TEST_EXPORT void corvaneTestHostStopsDrivingEvents();
CORVANE_TEST_EXPORT void corvaneTestDeliverEvents();
CORVANE_TEST_EXPORT int corvaneTestInstances();
CORVANE_TEST_EXPORT bool corvaneTestSceneWindowExists();
CORVANE_TEST_EXPORT bool corvaneTestDragScene();
CORVANE_TEST_EXPORT void corvaneTestRemoteChange (float width, float gain);

/** From here on the calling thread is the plug-in's message thread. */
CORVANE_TEST_EXPORT void corvaneTestHostDrivesEvents()
{
    hostTakesEventLoop();
    transparentWindowIsVisible = true;
}

CORVANE_TEST_EXPORT void corvaneTestHostStopsDrivingEvents()
{
    hostReturnsEventLoop();
}

/** Delivers what other threads posted to the message thread, as a host's idle call does. */
CORVANE_TEST_EXPORT void corvaneTestDeliverEvents()
{
    hostDeliversEvents();
}

CORVANE_TEST_EXPORT int corvaneTestInstances()
{
    return sceneRegistry.size();
}

CORVANE_TEST_EXPORT bool corvaneTestSceneWindowExists()
{
    hostDeliversEvents();
    return sceneWindow != nullptr && scenePad() != nullptr;
}

/** Presses on the source at the front of the scene, drags it right and up, and lets go, as the
    mouse does; each step only while the scene window is there. False when it went meanwhile. */
CORVANE_TEST_EXPORT bool corvaneTestDragScene()
{
    using corvane::test::mouseAt;

    hostDeliversEvents();

    auto* pad = scenePad();

    if (pad == nullptr)
        return false;

    const auto centre = pad->getLocalBounds().getCentre().toFloat();
    pad->mouseMove (mouseAt (*pad, centre.x, centre.y));

    const std::function<void (PadMulti&)> steps[] {
        [&] (PadMulti& p)
        { p.mouseDown (mouseAt (p, centre.x, centre.y)); },
        [&] (PadMulti& p)
        { p.mouseDrag (mouseAt (p, centre.x + 20.0f, centre.y - 10.0f, 1, true)); },
        [&] (PadMulti& p)
        { p.mouseUp (mouseAt (p, centre.x + 20.0f, centre.y - 10.0f)); },
    };

    for (const auto& step : steps)
    {
        if ((pad = scenePad()) == nullptr)
            return false;

        step (*pad);
    }

    return scenePad() != nullptr;
}

/** Remote control sets Width and Gain of every instance, in the scene's order, in one batch. */
CORVANE_TEST_EXPORT void corvaneTestRemoteChange (float width, float gain)
{
    corvane::RemoteBatch batch;

    for (const auto& record : sceneRegistry.getRecords())
    {
        auto& change = batch.changes[record.serial];
        change.width = width;
        change.gain = gain;
    }

    corvane::RemoteApplier::applyChanges (batch);
}
