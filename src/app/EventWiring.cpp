#include "EventWiring.h"

#include "design/Controls.h"
#include "handlers/Form.h"
#include "handlers/exclusion/ExclusionEditor.h"
#include "handlers/navigation/ArtistNavigation.h"
#include "handlers/playback/FolderPlay.h"
#include "handlers/playback/TrackActivation.h"
#include "handlers/randomplay/RandomPlay.h"
#include "handlers/search/SearchClick.h"

void wireEvents(Form &f)
{
    Controls &c = f.c;
    c.List1->Click = [&f] { List1_Click(f); };
    c.List1->Scroll = [&f] { List1_Scroll(f); };
    c.List1->DblClick = [&f] { List1_DblClick(f); };
    c.Text1->Change = [&f] { Text1_Change(f); };
    c.Command1.Click = [&f](int index) { Command1_Click(f, index); };
    c.filList->list().Click = [&f] { filList_Click(f); };
    c.List3->MouseDown = [&f](int button) { List3_MouseDown(f, button); };
    c.Label10->Click = [&f] { Label10_Click(f); };
    c.Label9->Click = [&f] { Label9_Click(f); };
    c.Label17->Click = [&f] { Label17_Click(f); };
    c.Label14->Click = [&f] { Label14_Click(f); };
    c.Picture2->Click = [&f] { Picture2_Click(f); };
    c.Picture3->Click = [&f] { Picture3_Click(f); };
}
