// The search button: lists the catalogue's files whose names contain the search text.
#pragma once

struct Form;

void onSearchClicked(Form &f);
