// web.h: what the browser's display and sound share: the sound is pumped
// from the main thread, at every service point and after every frame.
#pragma once

// Hands the sound worklet what it needs to stay ahead of what it plays.
void plat_webAudioPump();
