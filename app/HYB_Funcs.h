// Image windows: panel, layout, zoom and field of view.
#pragma once

// Top of the free area of a workspace window (below its menu bar and
// toolbar band), and its left edge.
extern int gWorkSpaceTop;
extern int gWorkSpaceLeft;

int InitialiseWorkspaceDimensions(int workspacePanel, int *top, int *left);
