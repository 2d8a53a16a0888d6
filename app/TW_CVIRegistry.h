// Settings kept in the registry, one value per setting. Each check function
// reads (mode 0) or writes (mode nonzero) one value; a value that is
// missing or cannot be read as its kind is written at once from the
// setting's current value. Result: 0, or the code of the last registry
// call that failed.
#pragma once

#include <cstddef>

int checkRegistryValueForPanelAttribInt(int mode, int rootKey, const char *key,
                                        const char *valueName, int panel, int attribute);
int checkRegistryValueForMenuAttribInt(int mode, int rootKey, const char *key,
                                       const char *valueName, int panel, int menuItem,
                                       int attribute);
int checkRegistryValueForCtrlAttribInt(int mode, int rootKey, const char *key,
                                       const char *valueName, int panel, int control,
                                       int attribute);
int checkRegistryValueForCtrlAttribDouble(int mode, int rootKey, const char *key,
                                          const char *valueName, int panel, int control,
                                          int attribute);
int checkRegistryValueForCtrlAttribFloat(int mode, int rootKey, const char *key,
                                         const char *valueName, int panel, int control,
                                         int attribute);
int checkRegistryValueForCtrlAttribString(int mode, int rootKey, const char *key,
                                          const char *valueName, int panel, int control,
                                          int attribute);
int checkRegistryValueForInt(int mode, int rootKey, const char *key, const char *valueName,
                             int *variable);
int checkRegistryValueForDouble(int mode, int rootKey, const char *key, const char *valueName,
                                double *variable);
int checkRegistryValueForFloat(int mode, int rootKey, const char *key, const char *valueName,
                               float *variable);
// variableSize: bytes the variable holds. A stored string is taken only
// when it has data; at most 255 characters are written.
int checkRegistryValueForString(int mode, int rootKey, const char *key, const char *valueName,
                                char *variable, size_t variableSize);
