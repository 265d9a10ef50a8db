// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AaxEffectDescription.h"

#include "AaxComponentDescription.h"
#include "AaxInstanceFactory.h"
#include "AaxText.h"

// The build's identifier setting is a bare dotted name.
#define CORVANE_AAX_TEXT_OF(x) #x
// Two steps are needed because # does not expand its argument. The outer macro expands the setting
// first; with the inner one alone the text would be the setting's own name,
// "JucePlugin_AAXIdentifier".
#define CORVANE_AAX_TEXT(x) CORVANE_AAX_TEXT_OF (x)

namespace corvane::aax
{

// Together with GetNumber this splits the fields in two: each one is answered by one method and
// refused by the other. A new field needs a case in both.
Result AaxEffectDescription::GetText (EffectField field, char* text, std::int32_t capacity)
{
    switch (field)
    {
        case EffectField::identifier:
            // The only setting here that has to be turned into a string; the others are passed on
            // as text already.
            return copyText (CORVANE_AAX_TEXT (JucePlugin_AAXIdentifier), text, capacity);
        case EffectField::descriptionName:
            return copyText (JucePlugin_Desc, text, capacity);
        case EffectField::name:
        case EffectField::packageName:
        case EffectField::secondPackageName:
            return copyText (JucePlugin_Name, text, capacity);
        case EffectField::manufacturerName:
            return copyText (JucePlugin_Manufacturer, text, capacity);
        // Number fields are listed beside default, which also catches values outside the
        // enumeration that a host may pass as a plain integer.
        case EffectField::category:
        case EffectField::packageVersion:
        case EffectField::numComponents:
        default:
            return resultInvalidArgument;
    }
}

Result AaxEffectDescription::GetNumber (EffectField field, std::uint32_t* value)
{
    if (value == nullptr)
        return resultNullPointer;

    switch (field)
    {
        case EffectField::category:
            *value = JucePlugin_AAXCategory;
            return resultOk;
        // The packed code goes out as it is, 65792 (0x10100) for 1.1.0, unlike the 110 that the
        // VST 2 side reports.
        case EffectField::packageVersion:
            *value = JucePlugin_VersionCode;
            return resultOk;
        // Gives the host its range for ACFRegisterComponent: indices from 0 to one below this
        // number.
        case EffectField::numComponents:
            *value = (std::uint32_t) AaxComponentDescription::numComponents;
            return resultOk;
        case EffectField::identifier:
        case EffectField::descriptionName:
        case EffectField::name:
        case EffectField::manufacturerName:
        case EffectField::packageName:
        case EffectField::secondPackageName:
        default:
            return resultInvalidArgument;
    }
}

// The host passes this ID back to ACFGetClassFactory, which compares it with the same constant.
Result AaxEffectDescription::GetInstanceClass (Uid* classId)
{
    if (classId == nullptr)
        return resultNullPointer;

    *classId = AaxInstanceFactory::effectClassId;
    return resultOk;
}

} // namespace corvane::aax
