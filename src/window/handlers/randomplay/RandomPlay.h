// Random play: the pick-count knob, and picks of random tracks from random artists not excluded.
#pragma once

struct Form;

void onPickCountClicked(Form &f);
// The same steps backwards: 20, 10, 5, 2, 1 and round; from the keyboard.
void onPickCountSteppedBack(Form &f);
// Sets how many tracks random play draws, and shows it on the knob.
void setPickCount(Form &f, int count);
void onRandomPlayClicked(Form &f);
