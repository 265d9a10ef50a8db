// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxObject.h"

namespace corvane::aax
{

/** The effect as an AAX host reads it: identifier, names, category, package and version. */
class AaxEffectDescription final : public AaxObject<IEffectDescription>
{
public:
    Result CORVANE_AAX_CALL GetText (EffectField field, char* text, std::int32_t capacity) override;
    Result CORVANE_AAX_CALL GetNumber (EffectField field, std::uint32_t* value) override;
    Result CORVANE_AAX_CALL GetInstanceClass (Uid* classId) override;
};

} // namespace corvane::aax
