/* { 0x12 } */ const unsigned char r[] = { 0xab, // x
 0x1f };
