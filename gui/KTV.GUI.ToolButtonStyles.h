#pragma once

// The two looks the program gives toolbar buttons of its forms: dark (grey,
// green under the mouse, darker green pressed, white text) and light (light
// grey, wheat under the mouse, pressed as normal, black text). Each
// replaces the button's style sheet.
//
// Main thread only.

class QToolButton;

void SetToolButtonDarkStyle(QToolButton& AButton);
void SetToolButtonLightStyle(QToolButton& AButton);
