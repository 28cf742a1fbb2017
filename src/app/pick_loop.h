// The endless random pick, once the list holds tracks.
#pragma once

// Plays a random track of TrackList, then another, for as long as the program runs.
// The pick has no memory of earlier picks, except to notice when files keep refusing
// to open.
[[noreturn]] void PickForever();
