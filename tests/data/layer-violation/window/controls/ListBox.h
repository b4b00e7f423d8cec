// Stands for a window header.
#pragma once
