// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The process's endpoint with real sockets on loopback: when it opens and closes, what it
// tells about itself, and a message's way from the network to an instance and back.

#include "FreshState.h"
#include "RemoteTestSupport.h"
#include "Unprivileged.h"

#include "remote/HostLookup.h"
#include "remote/OscEndpoint.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>

using namespace corvane;
using namespace corvane::test;

namespace
{
/** Collects what arrives on a port, on the receiver's own thread. */
class Listener : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    // The listener is registered before the port is connected, because the receiver's thread
    // starts with the connection and a message that came first would find nobody to take it.
    explicit Listener (int port)
    {
        receiver.addListener (this);
        receiver.connect (port);
    }

    // Disconnecting first ends the receiver's thread, so no callback can still be running when the
    // listener is taken off. It has to happen here: receiver is declared before lock and lines and
    // so is destroyed after them, and a late callback would write into members already gone.
    ~Listener() override
    {
        receiver.disconnect();
        receiver.removeListener (this);
    }

    /** The messages received so far to this address, as text. */
    juce::StringArray to (const juce::String& address)
    {
        // The lines are written on the receiver's thread while the test polls from its own, so
        // both sides take the lock. The caller gets a list of its own and needs no lock to read
        // it.
        const std::lock_guard<std::mutex> guard (lock);
        juce::StringArray found;
        // The address is what stands before the first space. A message without arguments has no
        // space, and its whole line is compared.
        for (const auto& line : lines)
            if (line.upToFirstOccurrenceOf (" ", false, false) == address)
                found.add (line);
        return found;
    }

private:
    // Runs on the receiver's thread. A message becomes its address and its arguments, separated by
    // spaces, with floats at three decimals: "/adm/obj/2/aed 30.000 10.000 0.500". The tests
    // compare these lines literally, so a change of the format here changes what they must expect.
    // An argument that is neither a float nor an integer is read as a string.
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        juce::String line = message.getAddressPattern().toString();
        for (const auto& argument : message)
            line << " " << (argument.isFloat32() ? juce::String (argument.getFloat32(), 3) : argument.isInt32() ? juce::String (argument.getInt32())
                                                                                                                : argument.getString());

        // The line is complete before the lock is taken, so the lock is held for no longer than
        // the append.
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (line);
    }

    // Messages inside a bundle are dropped here and never show up in to(); what a test waits for
    // has to be sent as a plain message.
    void oscBundleReceived (const juce::OSCBundle&) override {}

    juce::OSCReceiver receiver;
    // Guards lines, and nothing else.
    std::mutex lock;
    juce::StringArray lines;
};

using RemoteEndpointTest = RemoteTestFixture;

TEST_F (RemoteEndpointTest, OffUnlessTheUserTurnsItOn)
{
    auto instance = makeInstance();
    EXPECT_FALSE (RemoteControl::getStatus().listening);
    EXPECT_EQ (RemoteControl::getStatus().text, "remote control is off");
    EXPECT_FALSE (RemoteControl::getSettings().enabled);
    EXPECT_EQ (RemoteControl::getSettings().port, 4001);
    EXPECT_EQ (RemoteControl::getSettings().bindAddress, "127.0.0.1");
}

TEST_F (RemoteEndpointTest, OneEndpointWhileAnyInstanceLives)
{
    const int port = freePort();
    writeSettings (port);

    // Instances made outside a plug-in format (the renderer) open nothing.
    QuellmarAudioProcessor offline;
    EXPECT_TRUE (canBind (port));

    auto first = makeInstance();
    EXPECT_TRUE (RemoteControl::getStatus().listening);
    EXPECT_EQ (RemoteControl::getStatus().text, "listening on 127.0.0.1:" + juce::String (port));
    EXPECT_FALSE (canBind (port)); // ours alone

    // The endpoint belongs to the process and not to the instance that caused it to open: with the
    // first instance gone and the second alive, it has to go on listening on the same port.
    auto second = makeInstance();
    first.reset();
    EXPECT_TRUE (RemoteControl::getStatus().listening);
    EXPECT_FALSE (canBind (port));

    // With the last plug-in instance gone the port is free again, although the offline processor
    // is still alive: it does not count.
    second.reset();
    EXPECT_FALSE (RemoteControl::getStatus().listening);
    EXPECT_TRUE (canBind (port));

    // The settings were read when the first instance was made; a later first instance reads
    // them again.
    writeSettings (freePort());
    auto third = makeInstance();
    // The new port is not kept in a variable, so the text is only checked for no longer naming the
    // old one.
    EXPECT_NE (RemoteControl::getStatus().text, "listening on 127.0.0.1:" + juce::String (port));
    EXPECT_TRUE (RemoteControl::getStatus().listening);
}

TEST_F (RemoteEndpointTest, APortInUseLeavesItOffWithTheReason)
{
    const int port = freePort();
    juce::DatagramSocket otherProgram (false);
    // Without port reuse a second bind to this port fails, which is the situation wanted here. The
    // option has to be set before the bind, because that is when the system looks at it.
    otherProgram.setEnablePortReuse (false);
    ASSERT_TRUE (otherProgram.bindToPort (port, "127.0.0.1"));

    writeSettings (port);
    auto instance = makeInstance();
    const auto status = RemoteControl::getStatus();
    EXPECT_FALSE (status.listening);
    EXPECT_EQ (status.text, "port " + juce::String (port) + " is in use by another program");
    // A taken port is told in the status text alone. The list of problems is for settings that
    // cannot be used, and these were fine.
    EXPECT_TRUE (status.problems.isEmpty());
}

TEST_F (RemoteEndpointTest, SettingsThatCannotBeUsedAreNamedWithWhatIsUsedInstead)
{
    // One free port serves all the cases that listen on it, since each pass closes its endpoint
    // before the next one opens.
    const auto free = juce::String (freePort());

    const struct
    {
        juce::String port, bindAddress, feedback;
        juce::String listeningOn; // empty: whatever the default port allows
        juce::String problem;
    } cases[] = {
        { free, "192.0.2.1", "", "127.0.0.1:" + free, "oscBindAddress \"192.0.2.1\" is not an address of this computer: listening on 127.0.0.1 instead" },
        { free, "studio", "", "127.0.0.1:" + free, "oscBindAddress \"studio\" is not an IPv4 address: using 127.0.0.1" },
        { free, "127.0.0.1", "nowhere", "127.0.0.1:" + free, "oscFeedback \"nowhere\" is not host:port: no feedback is sent" },
        { free, "127.0.0.1", "studio pc:9000", "127.0.0.1:" + free, "oscFeedback \"studio pc:9000\" is not host:port: no feedback is sent" },
        { "0", "127.0.0.1", "", "", "oscPort \"0\" is not a port number (1 to 65535): using 4001" },
        { "70000", "127.0.0.1", "", "", "oscPort \"70000\" is not a port number (1 to 65535): using 4001" },
        { "abc", "127.0.0.1", "", "", "oscPort \"abc\" is not a port number (1 to 65535): using 4001" },
        { "-1", "127.0.0.1", "", "", "oscPort \"-1\" is not a port number (1 to 65535): using 4001" },
    };

    for (const auto& c : cases)
    {
        const auto file = RemoteControl::getSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // The file is put together by hand because the values under test, "abc" for a port among
        // them, do not fit a numeric setting. oscEnabled is 1 throughout, so each case gets as far
        // as opening the endpoint.
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                           "  <VALUE name=\"oscEnabled\" val=\"1\"/>\n"
                                           "  <VALUE name=\"oscPort\" val=\"" +
                                           c.port + "\"/>\n"
                                                    "  <VALUE name=\"oscBindAddress\" val=\"" +
                                           c.bindAddress + "\"/>\n"
                                                           "  <VALUE name=\"oscFeedback\" val=\"" +
                                           c.feedback + "\"/>\n</PROPERTIES>\n"));

        // Made inside the loop, so that it is destroyed at the end of the pass. The settings are
        // read when a first instance is made; one that lived on would keep the settings of the
        // first case for all the others.
        auto instance = makeInstance();
        const auto status = RemoteControl::getStatus();
        // The comparison is with the whole joined list, so a second, unexpected problem fails the
        // test as well.
        EXPECT_EQ (status.problems.joinIntoString ("; "), c.problem) << c.port << " " << c.bindAddress;

        // The cases with an unusable port fall back to 4001, which another program on the machine
        // may hold. Whether listening succeeds is therefore left unchecked for them.
        if (c.listeningOn.isNotEmpty())
            EXPECT_EQ (status.text, "listening on " + c.listeningOn);
    }
}

// Our own check reads the bytes before the framework's XML reader, which recurses per level of
// nesting and reads malformed text its own way: only well-formed, shallow XML reaches it.
TEST_F (RemoteEndpointTest, ASettingsFileThatIsNotOneIsNotParsed)
{
    const auto file = RemoteControl::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // Keeps the bytes exactly as given. Text functions could convert or replace the invalid UTF-8
    // that several cases are about, so the file is also written as data further down.
    const auto bytesOf = [] (const std::string& text)
    { return juce::MemoryBlock (text.data(), text.size()); };
    // Builds the nesting cases. <PROPERTIES> counts as the first level: with 7 <a> inside it the
    // depth is 8 and the file is read, with 8 it is 9 and the file is refused.
    const auto repeated = [] (const char* text, int times)
    { return juce::String::repeatedString (text, times).toStdString(); };
    // Put into many of the refused files on purpose: if one were parsed after all, remote control
    // would be on and the check for the defaults would fail.
    const std::string on = "<VALUE name=\"oscEnabled\" val=\"1\"/>";
    const std::string notWellFormed = "is not well-formed XML (line ";

    // Some cases need care when edited. "\xc0\xbc" and the "a>" after it are separate literals
    // because a hex escape would take the "a" as another digit. In the case with "<!-->", the two
    // closing tags lie inside the comment, so 1 + 2 + 6 elements are open at once, which is 9;
    // taken as a finished comment, it would leave only 7. "&#49;" is the character "1", so that
    // file turns remote control on.
    const struct
    {
        juce::MemoryBlock bytes;
        std::string problem; // empty: read, and remote control is on
    } cases[] = {
        { bytesOf ("<PROPERTIES>" + on + "</PROPERTIES>"), "" },
        { bytesOf ("\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- by hand -->\n<PROPERTIES>"
                   "<VALUE name=\"oscEnabled\" val=\"&#49;\"/><![CDATA[<a>]]><!-- </PROPERTIES> --></PROPERTIES>\n"),
          "" },
        { bytesOf ("<PROPERTIES>" + on + repeated ("<a>", 7) + repeated ("</a>", 7) + "</PROPERTIES>"), "" },
        { juce::MemoryBlock ((size_t) RemoteSettings::maxFileSize + 1, true), "is larger than 64 kB: using the defaults" },
        { bytesOf ("<PROPERTIES>\xff\xfe</PROPERTIES>"), "is not UTF-8 text: using the defaults" },
        // '<' written long (C0 BC), which the framework's reader takes for a '<'; a surrogate;
        // a code beyond U+10FFFF.
        { bytesOf ("<PROPERTIES>" + on + "\xc0\xbc" + "a>\xc0\xbc/a></PROPERTIES>"), "is not UTF-8 text: using the defaults" },
        { bytesOf ("<PROPERTIES>" + on + "\xed\xa0\x80</PROPERTIES>"), "is not UTF-8 text: using the defaults" },
        { bytesOf ("<PROPERTIES>" + on + "\xf4\x90\x80\x80</PROPERTIES>"), "is not UTF-8 text: using the defaults" },
        { bytesOf ("<PROPERTIES>" + on + "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7</PROPERTIES>"), "" },
        { bytesOf ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><PROPERTIES/>"), "declares a document type: using the defaults" },
        { bytesOf ("<PLIST>" + on + "</PLIST>"), "is not a settings file: using the defaults" },
        { bytesOf ("<PROPERTIES>\n  " + on + "\n"), notWellFormed + "3: <PROPERTIES> is not closed): using the defaults" },
        { bytesOf ("<PROPERTIES>" + on + repeated ("<a>", 8) + repeated ("</a>", 8) + "</PROPERTIES>"),
          notWellFormed + "1: elements nested more than 8 deep): using the defaults" },
        { bytesOf ("<PROPERTIES>" + repeated ("<a>", 20000)), notWellFormed + "1: elements nested more than 8 deep): using the defaults" },
        // "<!-->" opens a comment for the framework's reader; the closing tags after it are inside.
        { bytesOf ("<PROPERTIES>" + on + "<a><a><!--></a></a>-->" + repeated ("<a>", 6) + repeated ("</a>", 8) + "</PROPERTIES>"),
          notWellFormed + "1: elements nested more than 8 deep): using the defaults" },
        // The framework's reader would never finish this one.
        { bytesOf ("<PROPERTIES>" + on + "<?pi?> text</PROPERTIES>"),
          notWellFormed + "1: a processing instruction inside an element): using the defaults" },
        // The framework's reader takes an unknown reference up to the next ';', tags and all.
        { bytesOf ("<PROPERTIES>&" + repeated ("</a>", 8) + ";" + repeated ("<a>", 12) + "</PROPERTIES>"),
          notWellFormed + "1: '&' that is not a character reference): using the defaults" },
        { bytesOf ("<PROPERTIES><VALUE name=\"oscEnabled\" val=\"1\"></PROPERTIES>"),
          notWellFormed + "1: </PROPERTIES> closes <VALUE>): using the defaults" },
        { bytesOf ("<PROPERTIES><VALUE name=oscEnabled val=1/></PROPERTIES>"),
          notWellFormed + "1: an attribute value of <VALUE> not in quotes): using the defaults" },
        { bytesOf ("<PROPERTIES>" + on + "</PROPERTIES><PROPERTIES/>"), notWellFormed + "1: text after the outer element): using the defaults" },
        { bytesOf (" \n"), "holds no XML element: using the defaults" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Loaded straight from the file, without an instance: no socket is opened, so the cases do
        // not depend on any port.
        const auto settings = RemoteSettings::load (file);
        const auto problems = settings.problems.joinIntoString ("; ");

        if (c.problem.empty())
        {
            EXPECT_TRUE (settings.enabled) << c.bytes.toString();
            EXPECT_EQ (problems, "");
        }
        else
        {
            // A refused file is refused as a whole. The oscEnabled entry in it has no effect and
            // the defaults, with remote control off, apply.
            EXPECT_FALSE (settings.enabled);
            EXPECT_EQ (problems, file.getFullPathName() + " " + c.problem);
        }
    }
}

// What the file held that could not be used is on the standard error as soon as it is read,
// also when it leaves remote control off.
TEST_F (RemoteEndpointTest, WhatTheSettingsCannotSayIsToldEvenWhenItLeavesRemoteControlOff)
{
    const auto file = RemoteControl::getSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto port = juce::String (freePort());
    // Puts the value into an otherwise valid file with a free port, so that the outcome depends on
    // oscEnabled alone.
    const auto withEnabled = [&port] (const char* value)
    { return "<PROPERTIES><VALUE name=\"oscPort\" val=\"" + port + "\"/><VALUE name=\"oscEnabled\" val=\"" + juce::String (value) + "\"/></PROPERTIES>"; };

    const struct
    {
        juce::String text;
        bool listening;
        juce::String problem;
    } cases[] = {
        { withEnabled ("yes"), true, "" },
        { withEnabled ("On"), true, "" },
        { withEnabled ("true"), true, "" },
        { withEnabled ("no"), false, "" },
        { withEnabled ("maybe"), false, "oscEnabled \"maybe\" is not 0 or 1: using 0" },
        { withEnabled ("2"), false, "oscEnabled \"2\" is not 0 or 1: using 0" },
        { "<PROPERTIES><VALUE name=\"oscEnabled\" val=\"1\"/>", false, file.getFullPathName() + " is not well-formed XML (line 1: <PROPERTIES> is not closed): using the defaults" },
        { "<!DOCTYPE PROPERTIES><PROPERTIES/>", false, file.getFullPathName() + " declares a document type: using the defaults" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        // The capture has to begin before the instance is made, because making it is what reads
        // the settings and writes to the standard error. Fetching the text ends the capture, so
        // the output of failed checks below appears as usual.
        testing::internal::CaptureStderr();
        auto instance = makeInstance();
        const auto told = testing::internal::GetCapturedStderr();
        const auto status = RemoteControl::getStatus();

        EXPECT_EQ (status.listening, c.listening) << c.text;
        EXPECT_EQ (status.problems.joinIntoString ("; "), c.problem) << c.text;
        // Compared as a whole: a file without problems must print nothing at all, and a problem is
        // printed once, as one line with this prefix.
        EXPECT_EQ (told, c.problem.isEmpty() ? std::string() : ("Corvane remote control: " + c.problem + "\n").toStdString());
    }
}

// Binding a port below 1024 needs a privilege an ordinary user does not have: say that, not that
// another program has it.
TEST_F (RemoteEndpointTest, APortThatNeedsPermissionIsToldSo)
{
    const int result = runAsOrdinaryUser ([]
                                          {
                                              // A plain bind first finds out whether this system
                                              // refuses port 80 to the user at all; some allow it.
                                              // Without this, the wording could not be tested
                                              // reliably. The socket is closed again so that it
                                              // cannot get in the way of the endpoint.
                                              UdpSocket socket;
                                              const auto bound = socket.bind ("127.0.0.1", 80);
                                              socket.close();

                                              // Reuses the code for privileges that could not be
                                              // dropped, which the test below turns into a skip:
                                              // in both cases nothing can be refused.
                                              if (bound == UdpSocket::Result::bound)
                                                  return couldNotDropPrivileges; // this system lets anyone have it

                                              RemoteSettings settings;
                                              settings.enabled = true;
                                              settings.port = 80;
                                              const auto endpoint = OscEndpoint::open (settings);
                                              const auto text = endpoint->getStatusText();
                                              endpoint->close();

                                              // Both layers have to agree: the socket names the
                                              // cause, and the endpoint turns it into words.
                                              if (bound == UdpSocket::Result::needsPermission && text == "port 80 needs permission (ports below 1024 are reserved)")
                                                  return 0;

                                              // Only a number gets back to the test, so the
                                              // details are printed here.
                                              std::fprintf (stderr, "bind: %d, status: %s\n", (int) bound, text.toRawUTF8());
                                              return 1; });

    if (result == couldNotDropPrivileges)
        GTEST_SKIP() << "cannot be refused a port here";

    EXPECT_EQ (result, 0);
}

TEST_F (RemoteEndpointTest, MessagesReachTheInstanceAndAnswersComeBack)
{
    const int port = freePort(), replies = freePort();
    writeSettings (port, "127.0.0.1", "127.0.0.1:" + juce::String (replies));
    // Made before the instances, so that the port for replies is open before anything is sent to
    // it. A datagram to a port nobody has open is lost and not repeated by the network.
    Listener listener (replies);

    // The order of creation gives the object numbers: first is /adm/obj/1, second is /adm/obj/2.
    auto first = makeInstance();
    auto second = makeInstance();
    RecordingHost host (second.get());
    ASSERT_TRUE (RemoteControl::getStatus().listening);

    send (port, juce::OSCMessage (juce::OSCAddressPattern ("/adm/obj/2/aed"), 30.0f, 10.0f, 0.5f));
    ASSERT_TRUE (pumpUntil ([&]
                            { return second->getParameter (2) == 0.5f; }));
    // ADM-OSC counts azimuth positive to the left, the parameter grows to the right: 0.5 - 30/360
    // = 0.416667. Elevation has the same direction in both: 0.5 + 10/180 = 0.555556.
    EXPECT_NEAR (second->getParameter (0), 0.5f - 30.0f / 360.0f, 1e-6f);
    EXPECT_NEAR (second->getParameter (1), 0.5f + 10.0f / 180.0f, 1e-6f);
    // One entry for each of the eight parameters. Zero means that each gesture begun was also
    // ended; a host could otherwise take the control as still held.
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
    EXPECT_EQ (host.calls.size(), 9u);
    // The other instance keeps its centred azimuth: a message for object 2 must not touch object
    // 1.
    EXPECT_EQ (first->getParameter (0), 0.5f);

    // A question, answered to the feedback destination, with the value just set.
    send (port, juce::OSCMessage (juce::OSCAddressPattern ("/corvane/2/azimuth")));
    ASSERT_TRUE (pumpUntil ([&]
                            { return listener.to ("/corvane/2/azimuth").size() == 1; }));
    // The same direction as before, in Corvane's own sign: 30 degrees to the left is -30 here.
    EXPECT_EQ (listener.to ("/corvane/2/azimuth")[0], "/corvane/2/azimuth -30.000");

    // Feedback: the change made through OSC, then one made by the host's automation.
    ASSERT_TRUE (pumpUntil ([&]
                            { return listener.to ("/adm/obj/2/aed").contains ("/adm/obj/2/aed 30.000 10.000 0.500"); }));
    // The gain parameter covers 100 dB from -90 to 10, so 0.8 is -10 dB, and 10^(-10/20) gives the
    // linear 0.316 expected below.
    first->setParameter (QuellmarAudioProcessor::gainIndex, 0.8f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return listener.to ("/adm/obj/1/gain").contains ("/adm/obj/1/gain 0.316"); }));

    // What is not OSC is counted and harms nothing.
    juce::DatagramSocket raw (false);
    const char garbage[] = "\x01\x02 not OSC at all";
    raw.write ("127.0.0.1", port, garbage, (int) sizeof (garbage));
    // A well-formed message for an object that does not exist is the second one to be ignored,
    // after the garbage.
    send (port, juce::OSCMessage (juce::OSCAddressPattern ("/adm/obj/9/azim"), 1.0f));
    ASSERT_TRUE (pumpUntil ([]
                            { return RemoteControl::getStatus().ignored == 2; }));
    // The aed message, the azimuth question, the garbage and the message for object 9. The change
    // made by the host did not come from the network and is not counted.
    EXPECT_EQ (RemoteControl::getStatus().received, 4);

    send (port, juce::OSCMessage (juce::OSCAddressPattern ("/corvane/status")));
    ASSERT_TRUE (pumpUntil ([&]
                            { return listener.to ("/corvane/status").size() == 1; }));
    // The question counts itself: it is the fifth message received, with two ignored before it.
    EXPECT_EQ (listener.to ("/corvane/status")[0], "/corvane/status 5 2");
}

/** A name service that answers only when the test lets it. */
struct SilentNameService
{
    // Stands in for the real lookup and blocks its caller until release(). It announces itself
    // through waiting first, so a test can be sure that the lookup hangs before it goes on. The
    // empty result means that no address was found.
    static juce::String lookUp (const juce::String&)
    {
        std::unique_lock<std::mutex> guard (lock);
        ++waiting;
        changed.notify_all();
        changed.wait (guard, []
                      { return released; });
        --waiting;
        changed.notify_all();
        return {};
    }

    // The change of released is made under the lock, so a lookup between checking it and going to
    // sleep cannot miss the notification.
    static void release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        released = true;
        changed.notify_all();
    }

    // Gives up after 10 seconds and returns false, so a lookup that never starts or never ends
    // fails the test instead of hanging it.
    static bool waitUntil (int count)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (10), [count]
                                 { return waiting == count; });
    }

    static inline std::mutex lock;
    // Shared by both directions: lookups wait on it for released, the test for a count. That is
    // why it is notified with notify_all; notify_one could wake the side whose condition does not
    // hold yet.
    static inline std::condition_variable changed;
    // Nothing sets this back to false, so the service can be silent only once in a process; later
    // lookups return at once.
    static inline bool released = false;
    static inline int waiting = 0;
};

TEST_F (RemoteEndpointTest, AFeedbackNameThatIsNeverFoundHoldsUpNothing)
{
    auto instance = makeInstance();

    RemoteSettings settings;
    settings.enabled = true;
    settings.port = freePort();
    // Names under .invalid are reserved and never exist, so this one cannot lead to a real
    // computer.
    settings.feedback = "studio.invalid:9000";
    auto endpoint = OscEndpoint::open (settings, SilentNameService::lookUp);
    ASSERT_TRUE (endpoint->isListening());
    // From here on the lookup is known to be hanging. Without this wait the steps below could run
    // before it had begun and would prove nothing.
    ASSERT_TRUE (SilentNameService::waitUntil (1));

    // Messages still arrive and are applied while the lookup hangs.
    send (settings.port, juce::OSCMessage (juce::OSCAddressPattern ("/adm/obj/1/w"), 0.5f));
    ASSERT_TRUE (pumpUntil ([&]
                            { return instance->getParameter (QuellmarAudioProcessor::widthIndex) == 0.5f; }));

    // Closing does not wait for it.
    auto closing = std::async (std::launch::async, [&endpoint]
                               { endpoint->close();
                                 endpoint.reset(); });
    // Closing runs on a thread of its own so that the wait for it can have a limit. The endpoint
    // is destroyed there too, as its destructor must not wait for the lookup either.
    ASSERT_EQ (closing.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (canBind (settings.port));

    // The lookup, left alone, ends when the name service answers at last.
    SilentNameService::release();
    // The lookup outlives the endpoint that asked for it. The test waits for its end, so that it
    // is not left blocked when the test is over.
    EXPECT_TRUE (SilentNameService::waitUntil (0));
}

TEST_F (RemoteEndpointTest, AFeedbackNameThatIsNotFoundIsNamed)
{
    auto instance = makeInstance();

    RemoteSettings settings;
    settings.enabled = true;
    settings.port = freePort();
    settings.feedback = "studio.invalid:9000";
    auto endpoint = OscEndpoint::open (settings, [] (const juce::String&)
                                       { return juce::String(); });

    // The lookup does not hold up open(), so its failure shows only later, and the test has to
    // wait for the problem to appear.
    ASSERT_TRUE (pumpUntil ([&]
                            { return !endpoint->getProblems().isEmpty(); }));
    EXPECT_EQ (endpoint->getProblems().joinIntoString ("; "),
               "oscFeedback \"studio.invalid:9000\": cannot find the address of studio.invalid; no feedback is sent (trying again every 5 s)");
}

TEST (HostLookup, NamesBecomeDottedAddresses)
{
    EXPECT_EQ (lookUpIPv4Address ("localhost"), "127.0.0.1");
    EXPECT_EQ (lookUpIPv4Address ("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ (lookUpIPv4Address (""), "");
}

TEST_F (RemoteEndpointTest, TheSavedStateStaysAsItWas)
{
    writeSettings (freePort(), "127.0.0.1", "127.0.0.1:9");
    auto instance = makeInstance();
    ASSERT_TRUE (RemoteControl::getStatus().listening);

    juce::MemoryBlock blob;
    instance->getStateInformation (blob);
    // Made up of 8 bytes before the text, 523 of XML and one after it. The endpoint is listening
    // with a feedback destination at this moment, and none of that may get into the state a host
    // saves.
    ASSERT_EQ (blob.getSize(), 532u);
    EXPECT_EQ (std::string (static_cast<const char*> (blob.getData()) + 8, 523), freshStateXml);
}

TEST (RemoteEndpointShutdown, TheFrameworkShuttingDownClosesTheEndpointFirst)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-remote-test-" + juce::Uuid().toDashedString());
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // Has to come before the settings file is asked for, since the framework takes the user's
    // configuration folder from this variable. The test then writes into a folder of its own and
    // not into the user's settings.
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);

    const int port = freePort();
    RemoteSettings settings;
    settings.enabled = true;
    settings.port = port;
    ASSERT_TRUE (settings.save (RemoteControl::getSettingsFile()));

    // As an LV2 host that unloads the last instance on a thread of its own: the framework's
    // shutdown runs while the instance is still there.
    auto framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // A processor takes its format from this call while it is being constructed. Without it the
    // instance would count as made outside a plug-in format and open no endpoint. It is set back
    // right after, so that processors made later are not taken for LV2 ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto instance = std::make_unique<QuellmarAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_TRUE (RemoteControl::getStatus().listening);

    // Shuts the framework down while the instance is alive, the reverse of the usual order. The
    // endpoint must be closed by then; it cannot wait for the last instance to go.
    framework.reset();
    EXPECT_FALSE (RemoteControl::getStatus().listening);
    EXPECT_TRUE (canBind (port));

    // The instance goes after the framework and finds its endpoint already closed; that has to
    // work as well.
    instance.reset();
    setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    folder.deleteRecursively();
}
} // namespace
