// viewer.h: what a viewer does to the show besides the parts' own keys.
// Space pauses and resumes; Right arrow or Page Down ends the part on
// screen, as a tap of Escape does; Left arrow or Page Up starts the program
// again at the part before the one on screen, passing over the parts before
// it as --part does; J and L start it again ten seconds (700 clock steps)
// before or after the step on screen, as --start does; M mutes and unmutes.
// Each acts when its key goes down.
#pragma once

// The part on screen (1 to 18; 0 before the first run), set by the sequence
// as each run starts.
void pyx_setCurrentPart(int part);
int pyx_currentPart();

// Looks at the viewer's keys in keyState and acts on those that went down
// since the last look (the clock calls it wherever keys may have changed).
void pyx_watchViewerKeys();
// Takes the keys as they are now as seen: a key held through a jump does not
// act again after it.
void pyx_forgetViewerKeys();

// Called by the sequence after every run: the next-part request it carried
// is spent, and Escape is let go.
void pyx_runEnded();

// What the previous-part key (and a part the machine's page asks for) calls
// with the part to start again at; without a handler nothing happens.
void pyx_setRestartHandler(void (*restart)(int part));
// What J and L call with the clock step to start again at (it may lie
// before the show's start or past its end: the handler brings it within);
// without a handler nothing happens.
void pyx_setSeekHandler(void (*seek)(long step));
