// Play whole folder: the first .mp3 track of the file list's folder is played, the others appended.
#pragma once

struct Form;

void onPlayFolderClicked(Form &f);
