#pragma once

#include "core/Models/Enumerations.h"
#include "core/Presenters/RgbaColour.h"

#include <string>

namespace lumetra {

// What a status capsule shows: its word, the word's colour, and the colour its capsule is washed with (a
// status's fill, where the word takes its tint).
struct StatusPillModel {
    std::string text;
    RgbaColour color;
    RgbaColour wash;

    friend bool operator==(const StatusPillModel&, const StatusPillModel&) = default;
};

// One line of "live · Claude API" under a reading.
struct ReadingLabelModel {
    std::string text;
    RgbaColour color;

    friend bool operator==(const ReadingLabelModel&, const ReadingLabelModel&) = default;
};

namespace StatusPillPresenter {

StatusPillModel pill(ForecastStatus status);

// The freshness alone when it names the source as well, else "freshness · source". Only the exact word
// "live" is green.
ReadingLabelModel readingLabel(const std::string& freshness, const std::string& source);

} // namespace StatusPillPresenter

} // namespace lumetra
