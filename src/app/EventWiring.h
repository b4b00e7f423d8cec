// EventWiring: hands each control's events to its handler.
#pragma once

struct Form;

void wireEvents(Form &f);
