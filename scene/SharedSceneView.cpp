// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SharedSceneView.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

using namespace sharedscene;

namespace
{
constexpr int readAttempts = 3; // a slot that changes under every one of them is skipped

// A move's values in 20 bits each, finer than a thousandth of a degree: 0, the front (0.5)
// and the top (1) exactly.
constexpr double valueSteps = 524288.0;

// Copies the bits rather than converting the number, so that `bitsFloat` gives back exactly the
// same float. A cast would turn 0.5 into 0.
std::uint32_t floatBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** A mix of a request's contents and the source's id, for the request's check. */
std::uint64_t mixed (std::uint64_t contents, std::uint64_t id) noexcept
{
    // Both sides of a request work this out for themselves: the asker when it encodes, the owner
    // when it decodes. A change to any constant or shift here makes processes built before and
    // after it reject each other's requests.
    auto z = contents ^ (id * 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

bool isNormalised (float value) noexcept
{
    // Both ends count as inside. This is the gate for the five float values in `read`, where the
    // bits may be anything, NaN and infinity included.
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}

void storeText (std::atomic<std::uint32_t>* words, std::size_t capacity, const std::string& text, std::atomic<std::uint32_t>& length) noexcept
{
    // Text over the capacity is cut at a byte, which can split a UTF-8 character; `loadText` then
    // shows question marks for the bytes left of it. The buffer starts zeroed, so the words past
    // the text overwrite what a longer earlier name left there.
    const auto size = std::min (text.size(), capacity);
    unsigned char bytes[nameCapacity > processNameCapacity ? nameCapacity : processNameCapacity] {};
    std::memcpy (bytes, text.data(), size);

    for (std::size_t i = 0; i < capacity / 4; ++i)
    {
        std::uint32_t w;
        std::memcpy (&w, bytes + 4 * i, 4);
        words[i].store (w, std::memory_order_relaxed);
    }

    // The length is in bytes, not words. It belongs to the same payload as the text, so the slot's
    // sequence counter, which `publish` moves around these stores, keeps the two in step for a
    // reader.
    length.store ((std::uint32_t) size, std::memory_order_relaxed);
}

/** The text of a copied slot, as UTF-8 that can be shown: a byte that starts no valid
    character, and any control character, becomes a question mark. */
void loadText (const std::uint32_t* words, std::size_t length, std::string& text)
{
    unsigned char bytes[nameCapacity > processNameCapacity ? nameCapacity : processNameCapacity];
    // Rounds up to whole words: a length of 5 copies 8 bytes. The length must already be checked
    // against the field's capacity, as `read` does, or this would run past the buffer.
    std::memcpy (bytes, words, (length + 3) / 4 * 4);
    text.clear();

    for (std::size_t i = 0; i < length;)
    {
        const unsigned char c = bytes[i];
        // The lead byte's top bits give the character's length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte (0x80 to 0xBF) matches none of the cases and gets 0, which makes it
        // invalid as a start.
        std::size_t size = c < 0x80 ? 1 : (c >> 5) == 6 ? 2
                                      : (c >> 4) == 14  ? 3
                                      : (c >> 3) == 30  ? 4
                                                        : 0;
        // The test of `i + size` against the length comes first, so that the looks at `bytes[i +
        // k]` below stay within the text. Lead bytes 0xC0 and 0xC1 could only start overlong
        // two-byte forms.
        bool valid = size != 0 && i + size <= length && c >= 0x20 && c != 0x7f && !(size == 2 && c < 0xc2) && !(size == 4 && c > 0xf4);

        for (std::size_t k = 1; valid && k < size; ++k)
            valid = (bytes[i + k] & 0xc0) == 0x80;

        // Overlong forms, surrogates and code points past U+10FFFF.
        if (valid && size == 3)
            valid = !(c == 0xe0 && bytes[i + 1] < 0xa0) && !(c == 0xed && bytes[i + 1] >= 0xa0);

        if (valid && size == 4)
            valid = !(c == 0xf0 && bytes[i + 1] < 0x90) && !(c == 0xf4 && bytes[i + 1] >= 0x90);

        if (valid)
        {
            text.append (reinterpret_cast<const char*> (bytes + i), size);
            i += size;
        }
        else
        {
            // Steps over one byte, not the size the lead byte announced, so that a good character
            // after a broken one survives: 0xC3 0x41 becomes "?A".
            text.push_back ('?');
            ++i;
        }
    }
}
} // namespace

bool SharedSource::operator== (const SharedSource& other) const
{
    // The slot and the process count too, so a source that turns up in another slot with the same
    // contents is a changed one. A field added to the struct has to be added here, or its changes
    // go unnoticed by a comparison.
    return id == other.id && objectNumber == other.objectNumber && flags == other.flags && azimuth == other.azimuth && elevation == other.elevation && distance == other.distance && width == other.width && gain == other.gain && colour == other.colour && outputConfig == other.outputConfig && attenuation == other.attenuation && joinedMs == other.joinedMs && name == other.name && processName == other.processName && slot == other.slot && processId == other.processId;
}

std::uint64_t MoveRequest::checkOf (std::uint64_t fields, std::uint64_t id)
{
    // Garbage, or a request meant for another source, passes with a chance of one in 16,384.
    return mixed (fields, id) & checkMask;
}

std::uint64_t MoveRequest::encode (const MoveRequest& request, std::uint64_t id)
{
    // Scales 0 to 1 onto 0 to 524288: 0.5 becomes 262144, and 1 becomes 524288, which still fits
    // the 20 bits (up to 1048575).
    const auto quantise = [] (float value) -> std::uint64_t
    {
        // The finite test has to come before the clamp: `fmax` passes over a NaN and would return
        // 0, an extreme, instead of the middle.
        const float clamped = std::isfinite (value) ? std::fmin (1.0f, std::fmax (0.0f, value)) : 0.5f;
        return (std::uint64_t) std::lround ((double) clamped * valueSteps);
    };

    // From the lowest bit: 20 bits of azimuth, 20 of elevation, 8 of count, 2 of phase. The count
    // and phase are widened before their shifts, since shifting a 32-bit int by 40 or 48 is
    // undefined.
    const auto fields = quantise (request.azimuth) | quantise (request.elevation) << 20 | (std::uint64_t) request.count << 40
                        | (std::uint64_t) (request.phase & 3) << 48;
    // The check takes the 14 bits left above those 50. It covers the count and phase as well as
    // the direction, so no field can be altered on its own without a new check.
    return fields | checkOf (fields, id) << 50;
}

MoveRequest MoveRequest::decode (std::uint64_t word, std::uint64_t id)
{
    MoveRequest request;
    // Read before the check, because `requestMove` counts on from whatever word it finds, even one
    // made for another id or one that is garbage.
    request.count = (std::uint8_t) (word >> 40);

    const auto fields = word & ((1ull << 50) - 1);
    const auto phase = (std::uint8_t) ((word >> 48) & 3);

    // Anything that does not check out asks for nothing (its count still tells it is new).
    if ((word >> 50) != checkOf (fields, id) || (phase != moving && phase != last))
        return request;

    // The mask drops the fields above, so the caller need only shift. The cap matters because 20
    // bits can hold nearly twice 524288, and a garbage word may pass the check by chance.
    const auto value = [] (std::uint64_t bits) { return (float) std::fmin (1.0, (double) (bits & 0xfffff) / valueSteps); };
    request.azimuth = value (word);
    request.elevation = value (word >> 20);
    request.phase = (Phase) phase;
    return request;
}

std::uint64_t ChangeRequest::encode (float value, std::uint8_t count, int field, std::uint64_t id)
{
    // A value that is no number is never asked for: it would not check out.
    const auto content = (std::uint64_t) floatBits (value) | (std::uint64_t) count << 32;
    // The low 32 bits are the value, the next 8 the count and the top 24 the check. The field's
    // number goes into the check but not into the word, so a word that lands in another field's
    // place fails there with all but a tiny chance.
    return content | (mixed (content ^ ((std::uint64_t) field << 48), id) & 0xffffff) << 40;
}

ChangeRequest ChangeRequest::decode (std::uint64_t word, int field, std::uint64_t id)
{
    ChangeRequest request;
    request.count = (std::uint8_t) (word >> 32);
    const float value = bitsFloat ((std::uint32_t) word);
    // The field is tested first, then the whole word is rebuilt from its value and count and
    // compared, which covers the check bits. Only finiteness is asked of the value, not a range:
    // 7.5 would pass, so limits are up to the caller.
    request.valid = field >= 0 && field < fields && std::isfinite (value) && word == encode (value, request.count, field, id);

    // A word that fails leaves the value at 0, but its count is still returned.
    if (request.valid)
        request.value = bitsFloat ((std::uint32_t) word);

    return request;
}

// Keeps the pointer without owning it: the mapping must outlive the view. A null segment gets size
// 0, so the size tests in `check`, `prepare` and `headerVersion` also cover null.
SharedSceneView::SharedSceneView (void* segment, std::size_t size) noexcept
    : base (static_cast<unsigned char*> (segment))
    , bytes (segment != nullptr ? size : 0)
{
}

Header* SharedSceneView::header() const noexcept
{
    return reinterpret_cast<Header*> (base);
}

Slot* SharedSceneView::slotAt (int slot) const noexcept
{
    // Slots follow the header directly. The index is not tested here, so callers first need a
    // `ready` state and an index from 0 to `slotCount` - 1.
    return reinterpret_cast<Slot*> (base + sizeof (Header)) + slot;
}

std::uint32_t SharedSceneView::headerVersion() const noexcept
{
    // 0 stands for a segment too small to hold a header.
    return bytes >= sizeof (Header) ? header()->version.load (std::memory_order_relaxed) : 0;
}

SharedSceneView::State SharedSceneView::check() const noexcept
{
    if (bytes < sizeof (Header))
        return State::unrecognised;

    // Acquire pairs with the release in `prepare` that writes the magic word last: whoever sees it
    // also sees the version and counts stored before it.
    const auto found = header()->magicWord.load (std::memory_order_acquire);

    // Comes before the size test, since another version's segment may be smaller than this one's
    // and should still be reported as another layout.
    if (found == magic && header()->version.load (std::memory_order_relaxed) != layoutVersion)
        return State::otherLayout;

    // Too small for version 1's slots: never ours to set up or read.
    if (bytes < segmentBytes || (found != magic && found != 0 && found != initialising))
        return State::unrecognised;

    // Only 0 and `initialising` get this far, in a segment that is large enough.
    if (found != magic)
        return State::notReady;

    // Version 1 has exactly these counts and sizes: anything else was not written by it.
    if (header()->slots.load (std::memory_order_relaxed) != slotCount || header()->slotBytes.load (std::memory_order_relaxed) != sizeof (Slot) || header()->headerBytes.load (std::memory_order_relaxed) != sizeof (Header))
        return State::unrecognised;

    return State::ready;
}

SharedSceneView::State SharedSceneView::prepare() noexcept
{
    if (bytes < sizeof (Header))
        return State::unrecognised;

    auto expected = header()->magicWord.load (std::memory_order_acquire);

    // Whoever finds it empty or half set up writes the same constants, so that two processes
    // doing this at once, or one finishing what a crashed one began, agree.
    if (bytes >= segmentBytes && (expected == 0 || expected == initialising))
    {
        if (expected == 0)
            header()->magicWord.compare_exchange_strong (expected, initialising, std::memory_order_acq_rel);

        header()->version.store (layoutVersion, std::memory_order_relaxed);
        header()->slots.store (slotCount, std::memory_order_relaxed);
        header()->slotBytes.store ((std::uint32_t) sizeof (Slot), std::memory_order_relaxed);
        header()->headerBytes.store ((std::uint32_t) sizeof (Header), std::memory_order_relaxed);

        // Needed because the first exchange leaves `expected` at 0 when it succeeds, or at another
        // process's value when it fails. Without the reset the next exchange would compare with
        // the wrong word.
        expected = initialising;
        // Last, and with release, so that no reader finds the magic word before the constants. It
        // fails harmlessly when another process has finished first, and `check` then judges what
        // is really there.
        header()->magicWord.compare_exchange_strong (expected, magic, std::memory_order_acq_rel);
    }

    return check();
}

int SharedSceneView::claim (std::uint32_t processId, std::uint64_t nowMs) noexcept
{
    // 0 marks a free slot, so it cannot serve as an owner.
    if (check() != State::ready || processId == 0)
        return -1;

    for (int i = 0; i < (int) slotCount; ++i)
    {
        auto& slot = *slotAt (i);
        auto owner = slot.claim.load (std::memory_order_relaxed);
        const auto beat = slot.heartbeat.load (std::memory_order_relaxed);

        // Free, or held by a process that stopped beating long ago (a heartbeat from the future
        // is as good as none).
        const bool free = owner == 0 || beat > nowMs + reclaimAfterMs || nowMs - beat > reclaimAfterMs;

        // The exchange succeeds only while the owner is still the one read above. When two
        // processes go for one free slot, one gets it and the other moves on to the next.
        if (!free || !slot.claim.compare_exchange_strong (owner, processId, std::memory_order_acq_rel))
            continue;

        slot.heartbeat.store (nowMs, std::memory_order_relaxed);
        // Requests left for the former owner are dropped, and the counts start again from 0.
        slot.request.store (0, std::memory_order_relaxed);

        for (auto& change : slot.changes)
            change.store (0, std::memory_order_relaxed);

        // An odd count left by a writer that died mid-write: from here the counter is even
        // between writes again.
        auto sequence = slot.sequence.load (std::memory_order_relaxed);
        // Gives an even number either way: 6 and 7 both become 8.
        slot.sequence.store ((sequence | 1u) + 1u, std::memory_order_release);
        SharedSource absent;
        // A default source has no `present` flag, so readers skip the slot until its new owner
        // publishes. Otherwise the former owner's source would reappear under the new process.
        publish (i, absent);
        return i;
    }

    return -1;
}

bool SharedSceneView::isClaimedBy (int slot, std::uint32_t processId) const noexcept
{
    // True only for the moment of the look: the slot can change hands right after, which is why
    // `release` still uses an exchange. A process id of 0 would match a free slot.
    return check() == State::ready && slot >= 0 && slot < (int) slotCount && slotAt (slot)->claim.load (std::memory_order_relaxed) == processId;
}

void SharedSceneView::publish (int index, const SharedSource& source) noexcept
{
    // The claim is not tested here. The sequence counter works for one writer per slot, so the
    // caller must hold the slot.
    if (check() != State::ready || index < 0 || index >= (int) slotCount)
        return;

    auto& slot = *slotAt (index);
    auto& payload = slot.payload;
    // Odd means a write is going on. A count of 8 becomes 9 here and 10 at the end; `readSlot`
    // turns away odd counts and copies whose count has moved.
    const auto sequence = slot.sequence.load (std::memory_order_relaxed) | 1u;

    slot.sequence.store (sequence, std::memory_order_relaxed);
    // Keeps the payload stores below from being seen ahead of the odd count. Without it a reader
    // could take new words for part of the old, even-numbered state.
    std::atomic_thread_fence (std::memory_order_release);

    payload[word::idLow].store ((std::uint32_t) source.id, std::memory_order_relaxed);
    payload[word::idHigh].store ((std::uint32_t) (source.id >> 32), std::memory_order_relaxed);
    payload[word::objectNumber].store (source.objectNumber, std::memory_order_relaxed);
    // `read` rejects a slot with any unknown flag, so a stray bit would hide the source from the
    // other processes.
    payload[word::flags].store (source.flags & flag::known, std::memory_order_relaxed);
    payload[word::azimuth].store (floatBits (source.azimuth), std::memory_order_relaxed);
    payload[word::elevation].store (floatBits (source.elevation), std::memory_order_relaxed);
    payload[word::distance].store (floatBits (source.distance), std::memory_order_relaxed);
    payload[word::width].store (floatBits (source.width), std::memory_order_relaxed);
    payload[word::gain].store (floatBits (source.gain), std::memory_order_relaxed);
    payload[word::colour].store (source.colour, std::memory_order_relaxed);
    payload[word::outputConfig].store (source.outputConfig, std::memory_order_relaxed);
    payload[word::attenuation].store (source.attenuation, std::memory_order_relaxed);
    payload[word::joinedLow].store ((std::uint32_t) source.joinedMs, std::memory_order_relaxed);
    payload[word::joinedHigh].store ((std::uint32_t) (source.joinedMs >> 32), std::memory_order_relaxed);
    storeText (payload + word::name, nameCapacity, source.name, payload[word::nameLength]);
    storeText (payload + word::processName, processNameCapacity, source.processName, payload[word::processNameLength]);

    // Release makes the whole payload visible to a reader that acquires this even count, so it has
    // to stay the last store.
    slot.sequence.store (sequence + 1u, std::memory_order_release);
}

void SharedSceneView::beat (int slot, std::uint64_t nowMs) noexcept
{
    // The heartbeat lies outside the sequence counter, so an unchanged source stays alive without
    // being published again. Like `publish`, this does not test who owns the slot.
    if (check() == State::ready && slot >= 0 && slot < (int) slotCount)
        slotAt (slot)->heartbeat.store (nowMs, std::memory_order_relaxed);
}

void SharedSceneView::release (int slot, std::uint32_t processId) noexcept
{
    if (!isClaimedBy (slot, processId))
        return;

    SharedSource absent;
    // Before the slot is freed, not after: once the claim is 0 another process may publish there,
    // and this would wipe out its source.
    publish (slot, absent);
    auto owner = processId;
    // Frees the slot only if it is still this process's, so that an owner who took it over in the
    // meantime keeps it. The exchange may write to `owner`, hence the copy.
    slotAt (slot)->claim.compare_exchange_strong (owner, 0, std::memory_order_acq_rel);
}

bool SharedSceneView::readSlot (const Slot& slot, std::uint32_t (&words)[Slot::payloadWords]) const noexcept
{
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto before = slot.sequence.load (std::memory_order_acquire);

        // A writer is at work. The attempt is spent without waiting, so a writer that died
        // mid-write cannot hold the reader up.
        if ((before & 1u) != 0)
            continue;

        for (int i = 0; i < Slot::payloadWords; ++i)
            words[i] = slot.payload[i].load (std::memory_order_relaxed);

        // Makes the payload loads finish before the counter is read again; otherwise a change
        // during the copy could go unseen.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (slot.sequence.load (std::memory_order_relaxed) == before)
            return true;
    }

    // The words may now be a mix of two writes, and the caller must not use them.
    return false;
}

SharedSceneReading SharedSceneView::read (std::uint64_t nowMs, const std::vector<bool>& isOwnSlot, std::vector<SharedSource>& sources) const
{
    SharedSceneReading reading;
    std::size_t count = 0;

    if (check() != State::ready)
    {
        sources.clear();
        return reading;
    }

    std::unordered_set<std::uint64_t> seen;
    std::uint32_t words[Slot::payloadWords];

    for (int i = 0; i < (int) slotCount; ++i)
    {
        const auto& slot = *slotAt (i);
        const auto owner = slot.claim.load (std::memory_order_relaxed);

        // A vector shorter than the slot count is fine: slots past its end count as other
        // processes'.
        if (owner == 0 || ((std::size_t) i < isOwnSlot.size() && isOwnSlot[(std::size_t) i]))
            continue;

        const auto beat = slot.heartbeat.load (std::memory_order_relaxed);

        // Clocks read at slightly different moments may put a beat a little ahead, so a lead of up
        // to `staleAfterMs` is accepted.
        if (beat > nowMs + staleAfterMs)
        {
            ++reading.invalid;
            continue;
        }

        // The minimum keeps the unsigned subtraction from wrapping: a beat 5 ms ahead gives an age
        // of 0, not a huge one.
        if (nowMs - std::min (beat, nowMs) > staleAfterMs)
        {
            ++reading.stale;
            continue;
        }

        if (!readSlot (slot, words))
        {
            ++reading.torn;
            continue;
        }

        const auto flags = words[word::flags];

        // An empty slot is normal and is counted nowhere.
        if ((flags & flag::present) == 0)
            continue;

        const auto id = (std::uint64_t) words[word::idLow] | (std::uint64_t) words[word::idHigh] << 32;
        const float values[] = { bitsFloat (words[word::azimuth]), bitsFloat (words[word::elevation]), bitsFloat (words[word::distance]), bitsFloat (words[word::width]), bitsFloat (words[word::gain]) };
        // The lengths have to be tested before `loadText` copies that many bytes into its fixed
        // buffer.
        bool valid = id != 0 && (flags & ~flag::known) == 0 && words[word::nameLength] <= nameCapacity
                     && words[word::processNameLength] <= processNameCapacity && words[word::outputConfig] <= 1
                     && words[word::attenuation] <= 5;

        for (const auto value : values)
            valid = valid && isNormalised (value);

        if (!valid)
        {
            ++reading.invalid;
            continue;
        }

        // The lowest slot with an id wins. The id is noted only after the checks, so an invalid
        // slot does not shut out a valid one further on.
        if (!seen.insert (id).second)
        {
            ++reading.duplicates;
            continue;
        }

        // Entries from the last call are overwritten in place, and the vector grows only when they
        // run out. Each field must therefore be set below, or an old source's value would stay.
        if (count == sources.size())
            sources.emplace_back();

        auto& source = sources[count++];
        source.id = id;
        source.objectNumber = words[word::objectNumber];
        source.flags = flags;
        source.azimuth = values[0];
        source.elevation = values[1];
        source.distance = values[2];
        source.width = values[3];
        source.gain = values[4];
        source.colour = words[word::colour];
        source.outputConfig = words[word::outputConfig];
        source.attenuation = words[word::attenuation];
        source.joinedMs = (std::uint64_t) words[word::joinedLow] | (std::uint64_t) words[word::joinedHigh] << 32;
        loadText (words + word::name, words[word::nameLength], source.name);
        loadText (words + word::processName, words[word::processNameLength], source.processName);
        source.slot = i;
        source.processId = owner;
    }

    // Drops what a longer earlier read left: with 5 entries before and 3 sources now, the last 2
    // go. The result is in slot order, not in order of joining.
    sources.resize (count);
    return reading;
}

bool SharedSceneView::requestMove (int index, std::uint64_t id, float azimuth, float elevation, MoveRequest::Phase phase) noexcept
{
    if (check() != State::ready || index < 0 || index >= (int) slotCount || id == 0)
        return false;

    auto& slot = *slotAt (index);
    std::uint32_t words[Slot::payloadWords];

    // The slot may still change hands after this look. The request is then encoded with the old
    // id, so the new owner's decode turns it away.
    if (!readSlot (slot, words) || ((std::uint64_t) words[word::idLow] | (std::uint64_t) words[word::idHigh] << 32) != id)
        return false;

    // Each request counts one up from the last, whoever asked for it, so that the owner sees
    // every new one as new.
    auto current = slot.request.load (std::memory_order_relaxed);
    MoveRequest request { azimuth, elevation, 0, phase };

    // A failed exchange reloads `current`, so the count is worked out afresh from the request that
    // got in between. It wraps from 255 to 0. A request the owner has not yet looked at is
    // replaced, not queued.
    do
        request.count = (std::uint8_t) (MoveRequest::decode (current, id).count + 1);
    while (!slot.request.compare_exchange_weak (current, MoveRequest::encode (request, id), std::memory_order_release, std::memory_order_relaxed));

    // True says that the request was placed, not that the owner has acted on it.
    return true;
}

bool SharedSceneView::requestChange (int index, std::uint64_t id, int field, float value) noexcept
{
    if (check() != State::ready || index < 0 || index >= (int) slotCount || id == 0 || field < 0
        || field >= ChangeRequest::fields || !std::isfinite (value))
        return false;

    auto& slot = *slotAt (index);
    std::uint32_t words[Slot::payloadWords];

    if (!readSlot (slot, words) || ((std::uint64_t) words[word::idLow] | (std::uint64_t) words[word::idHigh] << 32) != id)
        return false;

    // Each request counts one up from the last, whoever asked, so that the owner sees it as new.
    auto& target = slot.changes[field];
    auto current = target.load (std::memory_order_relaxed);

    // The cast to 8 bits drops the check bits above the count and wraps 255 to 0. As every field
    // has a word of its own, a new gain does not displace a waiting azimuth.
    while (!target.compare_exchange_weak (current, ChangeRequest::encode (value, (std::uint8_t) ((current >> 32) + 1), field, id),
                                          std::memory_order_release, std::memory_order_relaxed))
    {
    }

    return true;
}

ChangeRequest SharedSceneView::pendingChange (int slot, std::uint64_t id, int field) const noexcept
{
    if (check() != State::ready || slot < 0 || slot >= (int) slotCount || field < 0 || field >= ChangeRequest::fields)
        return {};

    // The word stays in place after it is read, so the same request comes back on each call; the
    // owner tells a new one by its changed count. Acquire pairs with the release in
    // `requestChange`.
    return ChangeRequest::decode (slotAt (slot)->changes[field].load (std::memory_order_acquire), field, id);
}

MoveRequest SharedSceneView::pendingRequest (int slot, std::uint64_t id) const noexcept
{
    // A bad slot or an unready scene gives the default request: phase `none` and count 0.
    if (check() != State::ready || slot < 0 || slot >= (int) slotCount)
        return {};

    return MoveRequest::decode (slotAt (slot)->request.load (std::memory_order_acquire), id);
}
