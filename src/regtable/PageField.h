#pragma once
// The page field of the Default Device's page-select register: bits low
// (PageIndexE) to high (PageIndexS). The bit numbers come from the project as
// typed, so they may be negative, above 7 or in the wrong order; every helper
// here stays within one byte and never shifts by more than 8.
namespace zu {

struct PageBits {
    int high = 0; // PageIndexS
    int low = 0;  // PageIndexE

    // Ones in bits low..high of a byte, limited to bits 0..7; 0 when high < low.
    unsigned mask() const;
    // The page number a page-register value holds: (value AND mask) shifted
    // down by low (low taken within 0..8, so a field above bit 7 reads 0).
    int pageOf(int value) const;
    // The value that selects page over the old register value: (page shifted
    // up by low) OR (old AND NOT mask), kept to one byte. The page is not cut
    // to the field, as the board has always been sent it.
    int selectValue(int page, int oldValue) const;
};

} // namespace zu
