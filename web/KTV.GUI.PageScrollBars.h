#pragma once

// The scroll bars of the built-in browser's pages in the dark look. The
// engine draws a page that asks for a dark colour scheme (our own dark pages
// do) with a grey thumb on a grey track that hardly differ; other pages get
// its light bars, glaring in a dark window. While the look is dark, every
// page and frame gets the program's own dark scroll bars instead: the
// colours of the window's scroll bars, the thumb at least 3 : 1 against its
// track. A style sheet of ours, put into each document by a script that runs
// in a world of our own (the page's scripts never see it); in the light look
// pages keep the engine's bars.
//
// Main thread only.

#include <functional>

class QWebEnginePage;

// APage follows the look from now on: at every load its documents get (dark)
// or lose (light) the dark scroll bars. Called once per page.
void FollowLookInPageScrollBars(QWebEnginePage& APage);

// Where the look comes from: the data module's appearance when none is set
// (light without a data module). Tests set their own; an empty function
// goes back to the data module's.
void SetPageScrollBarsDarkSource(std::function<bool()> ASource);
// The look the browser's pages follow now (from that source): dark or not.
bool PagesLookDark();
