/* QM7000 demo register map for the register table.
 * Every 0x.. token marks a register of the page in effect; "Page n"
 * switches the page. */

/* Page 0: timing controller */
#define TC_CTRL        0x00
#define TC_STATUS      0x01
#define TC_HTOTAL_L    0x10
#define TC_HTOTAL_H    0x11
#define TC_HACTIVE_L   0x12
#define TC_HACTIVE_H   0x13
#define TC_VTOTAL_L    0x14
#define TC_VTOTAL_H    0x15
#define TC_VACTIVE_L   0x16
#define TC_VACTIVE_H   0x17
#define TC_HSYNC_W     0x18
#define TC_VSYNC_W     0x19
#define TC_POLARITY    0x1A
#define OUT_FORMAT     0x20
#define OUT_SWAP       0x21
#define OUT_DITHER     0x22
#define TEST_PATTERN   0x30
#define TEST_COLOR_R   0x31
#define TEST_COLOR_G   0x32
#define TEST_COLOR_B   0x33
#define PWM_FREQ       0x40
#define PWM_DUTY       0x41
#define PAGE_SELECT    0xFF

Page 1
/* Page 1: gamma and colour */
#define GAMMA_CTRL     0x00
#define GAMMA_R0       0x10
#define GAMMA_R1       0x11
#define GAMMA_R2       0x12
#define GAMMA_R3       0x13
#define GAMMA_G0       0x20
#define GAMMA_G1       0x21
#define GAMMA_G2       0x22
#define GAMMA_G3       0x23
#define GAMMA_B0       0x30
#define GAMMA_B1       0x31
#define GAMMA_B2       0x32
#define GAMMA_B3       0x33
#define CSC_CTRL       0x40
#define CSC_BRIGHT     0x41
#define CSC_CONTRAST   0x42
#define CSC_SAT        0x43
#define PAGE_SELECT1   0xFF
