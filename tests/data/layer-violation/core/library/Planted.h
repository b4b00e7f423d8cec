// Stands for a header of the core's library folder.
#pragma once
