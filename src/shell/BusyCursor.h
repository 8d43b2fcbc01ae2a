// The wait cursor over every window of the program while long work runs.
#pragma once

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Shows a BusyCursor for every busy scope of the data layer (reading,
    // saving and exporting files).
    static void InstallForDataLayer();
};
