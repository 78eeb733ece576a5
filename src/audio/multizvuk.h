#pragma once

#include "audio/soundcard.h"

#include <QString>

#include <array>
#include <optional>

// The files of one announcement: up to five, played from Position onwards.
struct TWavList {
    static constexpr int Capacity = 5;
    int Count = 0;
    int Selected = 0;  // the file a sound setup dialog edits
    int Position = -1; // the file playing now, -1 before the first
    std::array<QString, Capacity> Files;
};

// One announcement: the files, the card to play them on and the levels to play them with.
struct TMultiZvuk {
    std::optional<TSoundCard> SoundCard;
    int LeftLevel = 0; // 0-65000, the card's level per channel
    int RightLevel = 0;
    int Volume = 0; // 0-65000, the alert's own volume
    TWavList Wavs;
    bool Playing = false;

    // The gain of a channel level combined with the alert's volume (1 for a card without any
    // volume control).
    double LeftGain() const;
    double RightGain() const;
};
