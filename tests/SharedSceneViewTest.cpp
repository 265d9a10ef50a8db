// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "scene/SharedSceneView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>

using namespace sharedscene;

namespace
{
constexpr std::uint32_t ownerProcess = 4242, readerProcess = 777;
constexpr std::uint64_t now = 1'000'000;

/** A segment in ordinary memory: the same bytes as a mapping, zeroed as a new one is. */
struct Segment
{
    // The storage is counted in 64-bit words, rounded up, so that the bytes are aligned for the
    // header and the slots: a size of 9 takes 2 words. The exact size is kept in bytes, since that
    // is what the view is told and judges. The empty parentheses after new do the zeroing.
    explicit Segment (std::size_t size = segmentBytes)
        : storage (new std::uint64_t[(size + 7) / 8]())
        , bytes (size)
    {
    }

    unsigned char* data() { return reinterpret_cast<unsigned char*> (storage.get()); }
    // Each call makes a new view over the same bytes. Claims, sources and requests live in the
    // segment, so what one view writes another view of it sees.
    SharedSceneView view() { return SharedSceneView (data(), bytes); }
    // The slots follow the header directly. The index is not checked. Tests use this to put into a
    // slot what a view would not write itself.
    Slot& slot (int index) { return reinterpret_cast<Slot*> (data() + sizeof (Header))[index]; }
    Header& header() { return *reinterpret_cast<Header*> (data()); }

    std::unique_ptr<std::uint64_t[]> storage;
    std::size_t bytes;
};

// The five floats all differ, so two fields swapped on the way would show, and each is a binary
// fraction, so it can be compared exactly. The slot and the process id are left alone: reading
// fills them in.
SharedSource aSource (std::uint64_t id, float azimuth = 0.25f)
{
    SharedSource source;
    source.id = id;
    source.objectNumber = 3;
    source.flags = flag::present | flag::visible | flag::movable;
    source.azimuth = azimuth;
    source.elevation = 0.75f;
    source.distance = 0.5f;
    source.width = 0.125f;
    source.gain = 0.625f;
    source.colour = 0xff112233;
    source.name = "Lead vocal";
    source.processName = "somehost";
    return source;
}

// Reads as a process that owns no slot: the empty list skips none. Pass a reading to get the
// counts of the slots that were turned down as well.
std::vector<SharedSource> readAll (SharedSceneView view, SharedSceneReading* reading = nullptr, std::uint64_t at = now)
{
    std::vector<SharedSource> sources;
    const auto result = view.read (at, {}, sources);

    if (reading != nullptr)
        *reading = result;

    return sources;
}
} // namespace

TEST (SharedSceneView, APublishedSourceReadsBackWhereverItIsReadButNotByItsOwner)
{
    Segment segment;
    auto view = segment.view();
    ASSERT_EQ (view.prepare(), SharedSceneView::State::ready);

    const int slot = view.claim (ownerProcess, now);
    ASSERT_GE (slot, 0);
    view.publish (slot, aSource (99));

    const auto sources = readAll (view);
    ASSERT_EQ (sources.size(), 1u);
    // A reader adds where it found the source and whose it is, so these two have to be set before
    // the whole can be compared.
    auto expected = aSource (99);
    expected.slot = slot;
    expected.processId = ownerProcess;
    EXPECT_EQ (sources[0], expected);

    // The owner skips its own slots: it has those sources in its own registry.
    std::vector<bool> own (slotCount, false);
    own[(size_t) slot] = true;
    std::vector<SharedSource> seenByOwner;
    view.read (now, own, seenByOwner);
    EXPECT_TRUE (seenByOwner.empty());

    // Gone once released, and the slot is free for the next.
    view.release (slot, ownerProcess);
    EXPECT_TRUE (readAll (view).empty());
    EXPECT_EQ (view.claim (readerProcess, now), slot);
}

TEST (SharedSceneView, ASourceWhoseHeartbeatStopsIsShownNoLongerThanItsLimit)
{
    struct Case
    {
        // Taken from now to give the heartbeat's time, so an age of -5 puts the heartbeat at
        // 1,000,005.
        std::int64_t age; // ms since the last heartbeat; negative: from the future
        bool shown;
        int stale, invalid;
    };

    // Both limits are tried on their last good value and one millisecond past it. Too old counts
    // as stale, too far ahead as invalid, and neither counts as both.
    const Case cases[] = {
        { 0, true, 0, 0 },
        { (std::int64_t) staleAfterMs, true, 0, 0 },
        { (std::int64_t) staleAfterMs + 1, false, 1, 0 }, // a process killed: gone well within a second
        { (std::int64_t) reclaimAfterMs * 10, false, 1, 0 },
        { -(std::int64_t) staleAfterMs, true, 0, 0 },      // another process's clock read a moment later
        { -(std::int64_t) staleAfterMs - 1, false, 0, 1 }, // a heartbeat no clock gave
    };

    // Checked when compiling: raising either constant until the limit and two heartbeats together
    // reach a second stops the build.
    static_assert (staleAfterMs + 2 * heartbeatIntervalMs < 1000, "a stopped process leaves every window within a second");

    for (const auto& c : cases)
    {
        Segment segment;
        auto view = segment.view();
        view.prepare();
        const int slot = view.claim (ownerProcess, now);
        view.publish (slot, aSource (5));
        // Has to follow the claim, which already gives the slot a heartbeat at now. The sum is
        // done signed, because a negative age must move the time forward.
        view.beat (slot, (std::uint64_t) ((std::int64_t) now - c.age));

        SharedSceneReading reading;
        EXPECT_EQ (readAll (view, &reading).size(), c.shown ? 1u : 0u) << c.age;
        EXPECT_EQ (reading.stale, c.stale) << c.age;
        EXPECT_EQ (reading.invalid, c.invalid) << c.age;
    }
}

TEST (SharedSceneView, AHeaderOfAnotherKindIsLeftAloneAndSaysWhatItIs)
{
    struct Case
    {
        const char* what;
        // Changes one header field of a segment that was in order, so the state expected can come
        // from that field alone.
        std::function<void (Segment&)> spoil;
        SharedSceneView::State state;
    };

    const Case cases[] = {
        { "another version", [] (Segment& s)
          { s.header().version = 2; },
          SharedSceneView::State::otherLayout },
        { "another magic", [] (Segment& s)
          { s.header().magicWord = 0x1234; },
          SharedSceneView::State::unrecognised },
        { "no slots", [] (Segment& s)
          { s.header().slots = 0; },
          SharedSceneView::State::unrecognised },
        { "absurd slot count", [] (Segment& s)
          { s.header().slots = 0xffffffffu; },
          SharedSceneView::State::unrecognised },
        { "slots of another size", [] (Segment& s)
          { s.header().slotBytes = 4096; },
          SharedSceneView::State::unrecognised },
        { "header of another size", [] (Segment& s)
          { s.header().headerBytes = 8; },
          SharedSceneView::State::unrecognised },
        { "half set up", [] (Segment& s)
          { s.header().magicWord = initialising; },
          SharedSceneView::State::notReady },
    };

    for (const auto& c : cases)
    {
        Segment segment;
        auto view = segment.view();
        view.prepare();
        const int slot = view.claim (ownerProcess, now);
        view.publish (slot, aSource (5));
        // Spoiled only after the claim and the publishing, which a bad header would refuse. There
        // is then a good source in the slot, and the calls below, made on a view that was prepared
        // earlier, must look at the header again to keep it back.
        c.spoil (segment);

        // Unlike prepare, check only reports: a header half set up stays notReady here, while
        // prepare on such a header below finishes it and says ready.
        EXPECT_EQ (view.check(), c.state) << c.what;
        EXPECT_TRUE (readAll (view).empty()) << c.what;
        EXPECT_EQ (view.claim (ownerProcess, now), -1) << c.what;
        EXPECT_FALSE (view.requestMove (slot, 5, 0.1f, 0.2f, MoveRequest::last)) << c.what;
    }

    // Another version's header is never rewritten as ours; one half set up is finished.
    Segment other;
    other.header().magicWord = magic;
    other.header().version = 7;
    EXPECT_EQ (other.view().prepare(), SharedSceneView::State::otherLayout);
    // Reading 7 back after prepare shows that the field was not overwritten.
    EXPECT_EQ (other.view().headerVersion(), 7u);

    Segment halfDone;
    halfDone.header().magicWord = initialising;
    EXPECT_EQ (halfDone.view().prepare(), SharedSceneView::State::ready);

    // Too small to hold the slots version 1 has.
    Segment small (segmentBytes - 1);
    EXPECT_EQ (small.view().prepare(), SharedSceneView::State::unrecognised);
    Segment tiny (8);
    // Size and pointer have to be judged before a header field is read, as there is nothing to
    // read past eight bytes or behind null.
    EXPECT_EQ (tiny.view().prepare(), SharedSceneView::State::unrecognised);
    EXPECT_EQ (SharedSceneView (nullptr, 1000).prepare(), SharedSceneView::State::unrecognised);
}

TEST (SharedSceneView, SlotsThatFailTheChecksAreSkippedAndCounted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        std::function<void (Segment&, int)> spoil;
        // How often each reason is counted for the one spoiled slot. A slot is counted under a
        // single reason, so one of the three is 1 and the others are 0.
        int invalid, duplicates, torn;
    };

    // Writes the payload behind the view's back and leaves the sequence even. The reader therefore
    // takes the write as finished and has to turn the content down, which counts as invalid and
    // not as torn.
    const auto setWord = [] (Segment& s, int slot, int index, std::uint32_t value)
    { s.slot (slot).payload[index] = value; };
    // The payload holds integers, so the float's bits are copied. A conversion would lose the
    // fraction and has no meaning for NaN.
    const auto setFloat = [setWord] (Segment& s, int slot, int index, float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, 4);
        setWord (s, slot, index, bits);
    };

    // The id is spread over two words, so id 0 needs both cleared, while changing the low word of
    // id 2 to 1 is enough to repeat the first source's id. An odd sequence, here 3, means a write
    // under way; the reader must give up on it in the end and count it as torn.
    const Case cases[] = {
        { "NaN azimuth", [&] (Segment& s, int slot)
          { setFloat (s, slot, word::azimuth, nan); },
          1,
          0,
          0 },
        { "infinite gain", [&] (Segment& s, int slot)
          { setFloat (s, slot, word::gain, INFINITY); },
          1,
          0,
          0 },
        { "width past 1", [&] (Segment& s, int slot)
          { setFloat (s, slot, word::width, 1.5f); },
          1,
          0,
          0 },
        { "negative distance", [&] (Segment& s, int slot)
          { setFloat (s, slot, word::distance, -0.0001f); },
          1,
          0,
          0 },
        { "name without an end", [&] (Segment& s, int slot)
          { setWord (s, slot, word::nameLength, 0xffffffffu); },
          1,
          0,
          0 },
        { "process name too long", [&] (Segment& s, int slot)
          { setWord (s, slot, word::processNameLength, processNameCapacity + 1); },
          1,
          0,
          0 },
        { "unknown flags", [&] (Segment& s, int slot)
          { setWord (s, slot, word::flags, 0xffffffffu); },
          1,
          0,
          0 },
        { "id 0", [&] (Segment& s, int slot)
          { setWord (s, slot, word::idLow, 0); setWord (s, slot, word::idHigh, 0); },
          1,
          0,
          0 },
        { "an id twice", [&] (Segment& s, int slot)
          { setWord (s, slot, word::idLow, 1); },
          0,
          1,
          0 },
        { "a writer that never finishes", [] (Segment& s, int slot)
          { s.slot (slot).sequence = 3; },
          0,
          0,
          1 },
    };

    for (const auto& c : cases)
    {
        Segment segment;
        auto view = segment.view();
        view.prepare();
        const int first = view.claim (ownerProcess, now);
        view.publish (first, aSource (1));
        const int second = view.claim (ownerProcess, now);
        view.publish (second, aSource (2));
        // Only the second slot is spoiled. The first must still come through, so one bad slot may
        // neither end the read nor take its neighbours with it.
        c.spoil (segment, second);

        SharedSceneReading reading;
        const auto sources = readAll (view, &reading);
        // Stops this test when the count is wrong, since the next line reads the first element.
        ASSERT_EQ (sources.size(), 1u) << c.what;
        EXPECT_EQ (sources[0].id, 1u) << c.what;
        EXPECT_EQ (reading.invalid, c.invalid) << c.what;
        EXPECT_EQ (reading.duplicates, c.duplicates) << c.what;
        EXPECT_EQ (reading.torn, c.torn) << c.what;
    }
}

TEST (SharedSceneView, NamesAreShownAsValidTextWhateverTheirBytes)
{
    struct Case
    {
        std::string bytes, shown;
    };

    // Each byte that is no part of a valid character becomes one question mark, and so does each
    // control character: the three bytes of the surrogate give three. The literal with \xff is
    // split because the b after it would be read as another hex digit. The one with the nul needs
    // its length, 13, or the string would end at the nul.
    const Case cases[] = {
        { "Caf\xc3\xa9 \xe2\x80\x93 take 2", "Caf\xc3\xa9 \xe2\x80\x93 take 2" },
        { "bad\xff"
          "byte",
          "bad?byte" },
        { "cut \xe2\x80", "cut ??" },                // a character cut by the end
        { "over\xc0\xaflong", "over??long" },        // an overlong '/'
        { "surrogate\xed\xa0\x80", "surrogate???" }, // U+D800
        { std::string ("nul\0tab\tbell\a", 13), "nul?tab?bell?" },
        { std::string (nameCapacity + 10, 'x'), std::string (nameCapacity, 'x') }, // cut where it is published
    };

    for (const auto& c : cases)
    {
        Segment segment;
        auto view = segment.view();
        view.prepare();
        auto source = aSource (1);
        source.name = c.bytes;
        view.publish (view.claim (ownerProcess, now), source);

        const auto sources = readAll (view);
        ASSERT_EQ (sources.size(), 1u);
        EXPECT_EQ (sources[0].name, c.shown);
    }
}

TEST (SharedSceneView, EverySlotCanBeTakenAndAProcessThatDiedGivesItsSlotsUp)
{
    Segment segment;
    auto view = segment.view();
    view.prepare();

    // Free slots are given out from the lowest up, so in a new segment the claims return 0, 1, 2
    // and so on.
    for (std::uint32_t i = 0; i < slotCount; ++i)
        ASSERT_EQ (view.claim (ownerProcess, now), (int) i);

    EXPECT_EQ (view.claim (readerProcess, now), -1);

    // Slot 10's owner died mid-write, long ago: its slot is taken again, counter even.
    segment.slot (10).sequence = 41;
    // One millisecond past the limit, while the other slots are set exactly on it below. Only slot
    // 10 may be taken, which fixes the limit to the millisecond and shows that the search goes on
    // past slots still held.
    view.beat (10, now - reclaimAfterMs - 1);

    for (std::uint32_t i = 0; i < slotCount; ++i)
        if (i != 10)
            view.beat ((int) i, now - reclaimAfterMs);

    EXPECT_EQ (view.claim (readerProcess, now), 10);
    EXPECT_TRUE (view.isClaimedBy (10, readerProcess));
    EXPECT_FALSE (view.isClaimedBy (10, ownerProcess));
    // The dead owner left 41, an odd count. Handed on like that, the slot would look as if it were
    // being written while nobody writes.
    EXPECT_EQ (segment.slot (10).sequence.load() % 2, 0u);

    // The old owner cannot free it any more.
    view.release (10, ownerProcess);
    EXPECT_TRUE (view.isClaimedBy (10, readerProcess));
}

TEST (SharedSceneView, AMoveRequestReachesTheOwnerOfThatSourceOnly)
{
    Segment segment;
    auto view = segment.view();
    view.prepare();
    const int slot = view.claim (ownerProcess, now);
    view.publish (slot, aSource (77));

    // The count tells the owner a new request from one it has already seen. The test compares with
    // the value found first, and casts the sum because the count is one byte: after 255 comes 0.
    const auto before = view.pendingRequest (slot, 77).count;
    ASSERT_TRUE (view.requestMove (slot, 77, 0.3f, 0.6f, MoveRequest::moving));
    auto request = view.pendingRequest (slot, 77);
    EXPECT_EQ (request.count, (std::uint8_t) (before + 1));
    EXPECT_EQ (request.phase, MoveRequest::moving);
    // Both positions share one 64-bit word with the count, the phase and a check on the id, so 0.3
    // comes back rounded to the nearest step.
    EXPECT_NEAR (request.azimuth, 0.3f, 2.0e-6f);
    EXPECT_NEAR (request.elevation, 0.6f, 2.0e-6f);

    ASSERT_TRUE (view.requestMove (slot, 77, 2.0f, std::nanf (""), MoveRequest::last));
    request = view.pendingRequest (slot, 77);
    EXPECT_EQ (request.count, (std::uint8_t) (before + 2));
    EXPECT_EQ (request.azimuth, 1.0f);   // held at the end of the range
    EXPECT_EQ (request.elevation, 0.5f); // no number: the front
    EXPECT_EQ (request.phase, MoveRequest::last);

    // The slot now holds another source: a request meant for the old one goes nowhere.
    view.publish (slot, aSource (78));
    EXPECT_FALSE (view.requestMove (slot, 77, 0.1f, 0.1f, MoveRequest::last));
    EXPECT_FALSE (view.requestMove (-1, 78, 0.1f, 0.1f, MoveRequest::last));
    EXPECT_FALSE (view.requestMove ((int) slotCount, 78, 0.1f, 0.1f, MoveRequest::last));

    // A request word of garbage, or one checked for another source, asks for nothing.
    segment.slot (slot).request = ~0ull;
    EXPECT_EQ (view.pendingRequest (slot, 77).phase, MoveRequest::none);
    // The check for the id is part of the word itself. This word is well formed and lies in the
    // slot of source 78, yet decoding it for 77 gives none.
    segment.slot (slot).request = MoveRequest::encode ({ 0.1f, 0.2f, 5, MoveRequest::last }, 78);
    EXPECT_EQ (view.pendingRequest (slot, 77).phase, MoveRequest::none);
    EXPECT_EQ (view.pendingRequest (slot, 78).phase, MoveRequest::last);

    // A fixed seed, so that each run tries the same words and the count below cannot change from
    // run to run.
    std::mt19937_64 random (20270104);
    int passed = 0;

    for (int i = 0; i < 100000; ++i)
        passed += MoveRequest::decode (random(), 77).phase != MoveRequest::none ? 1 : 0;

    // 100,000 words at one in 32,768 give about 3, so 10 leaves room for chance but not for a
    // weaker check.
    EXPECT_LE (passed, 10); // one in 32,768 expected

    // The front, the back and the top go through exactly.
    for (const float value : { 0.0f, 0.5f, 1.0f, 0.25f })
    {
        // These values fall exactly on a step of the encoding, so they are compared without a
        // tolerance. A count of 200 would come back negative if the byte were taken as signed.
        const auto back = MoveRequest::decode (MoveRequest::encode ({ value, value, 200, MoveRequest::moving }, 77), 77);
        EXPECT_EQ (back.azimuth, value);
        EXPECT_EQ (back.elevation, value);
        EXPECT_EQ (back.count, 200);
        EXPECT_EQ (back.phase, MoveRequest::moving);
    }
}

TEST (SharedSceneView, AValueSetElsewhereReachesItsSourceAndFieldOnly)
{
    Segment segment;
    auto view = segment.view();
    view.prepare();
    const int slot = view.claim (ownerProcess, now);
    view.publish (slot, aSource (77));

    ASSERT_TRUE (view.requestChange (slot, 77, ChangeRequest::width, 0.625f));
    auto change = view.pendingChange (slot, 77, ChangeRequest::width);
    EXPECT_TRUE (change.valid);
    EXPECT_EQ (change.value, 0.625f);
    // The segment began zeroed, so the first request for a field is number 1.
    EXPECT_EQ (change.count, 1);

    // Counted per field; nothing asked of another field, or of another source.
    ASSERT_TRUE (view.requestChange (slot, 77, ChangeRequest::width, 0.25f));
    EXPECT_EQ (view.pendingChange (slot, 77, ChangeRequest::width).count, 2);
    // Each field has a request of its own, so two asked for width leave gain with nothing pending.
    EXPECT_FALSE (view.pendingChange (slot, 77, ChangeRequest::gain).valid);
    EXPECT_FALSE (view.pendingChange (slot, 78, ChangeRequest::width).valid);

    // Refused: no number, a field that is none, a slot that holds another source.
    EXPECT_FALSE (view.requestChange (slot, 77, ChangeRequest::gain, std::nanf ("")));
    EXPECT_FALSE (view.requestChange (slot, 77, ChangeRequest::fields, 0.5f));
    EXPECT_FALSE (view.requestChange (slot, 78, ChangeRequest::gain, 0.5f));

    // Garbage in the words asks for nothing.
    std::mt19937_64 random (4711);
    int passed = 0;

    for (int i = 0; i < 100000; ++i)
        passed += ChangeRequest::decode (random(), ChangeRequest::azimuth, 77).valid ? 1 : 0;

    // 100,000 words at one in 16 million give about 0.006, so even one passing would be rare.
    EXPECT_LE (passed, 2); // one in 16 million expected
}

TEST (SharedSceneView, AReaderNeverSeesAHalfWrittenSource)
{
    // The writer keeps all five values equal; a read that mixed two writes would show them apart.
    Segment segment;
    auto view = segment.view();
    view.prepare();
    const int slot = view.claim (ownerProcess, now);
    std::atomic<bool> done { false };

    std::thread writer ([&]
                        {
                            // The slot has one writer, this thread; the main thread only reads.
                            // Both use the same view and segment, which must outlive the thread.
                            auto source = aSource (9);

                            for (int i = 0; i < 200000 && !done; ++i)
                            {
                                // At i = 1234 the five values are 0.234 and the name is 34 times
                                // the letter m. The next write changes value, length and letter
                                // together, so parts of two writes do not match.
                                const float value = (float) (i % 1000) / 1000.0f;
                                source.azimuth = source.elevation = source.distance = source.width = source.gain = value;
                                source.name = std::string ((size_t) (i % 40), (char) ('a' + i % 26));
                                view.publish (slot, source);
                            } });

    int reads = 0, mixed = 0;
    std::vector<SharedSource> sources;

    while (reads < 20000)
    {
        // A read that brings back no source still counts, so the loop ends however often the
        // writer gets in its way.
        view.read (now, {}, sources);

        for (const auto& s : sources)
        {
            // Exact comparison is right here: the five are copies of one float, not results of
            // separate sums.
            const bool same = s.elevation == s.azimuth && s.distance == s.azimuth && s.width == s.azimuth && s.gain == s.azimuth;
            // A whole name repeats its first letter to the end. An empty one, written whenever i
            // is a multiple of 40, has no first letter and passes as whole.
            const bool nameWhole = s.name.find_first_not_of (s.name.empty() ? 'a' : s.name[0]) == std::string::npos;
            mixed += same && nameWhole ? 0 : 1;
        }

        ++reads;
    }

    // Set before the join, so the writer stops at its next turn instead of finishing its 200,000
    // writes. The join must come before the function can return: destroying a thread that is still
    // joinable ends the program.
    done = true;
    writer.join();
    EXPECT_EQ (mixed, 0);
}
