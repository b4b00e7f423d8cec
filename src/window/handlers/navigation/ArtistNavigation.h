// Artist navigation: choosing an artist, the count columns, the letter jump and letter buttons.
#pragma once

struct Form;

void List1_Click(Form &f);
// The count-column refill: 31 rows of counts from the artist list's top row.
void List1_Scroll(Form &f);
void Text1_Change(Form &f);
void Command1_Click(Form &f, int index);
