// Random play: the pick-count knob, and picks of random tracks from random artists not excluded.
#pragma once

struct Form;

void Label14_Click(Form &f);
void Picture2_Click(Form &f);
