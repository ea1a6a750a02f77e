// The data source's one export. Every triplet of the manager comes through here.
#include "twain/data_source_win32.h"

extern "C" TW_UINT16 TW_CALLINGSTYLE DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                              TW_MEMREF pData) {
  try {
    return qx::twain::TheDataSource().Entry(pOrigin, DG, DAT, MSG, pData);
  } catch (...) {
    // Nothing may leave the source as an exception: the application sees a failure.
    return TWRC_FAILURE;
  }
}
