// The Win32 vocabulary of base/win_types.h as the serial layer's own names:
// comm::DWORD, comm::OVERLAPPED, comm::ERROR_IO_PENDING ... are win::'s.
//
// Using-declarations, not a using-directive: inside namespace comm these
// names are comm's own and hide the same names of <windows.h>, which the
// Windows layer includes beside them (a directive would make each of them
// ambiguous there).
#pragma once

#include "base/win_types.h"

namespace comm {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::HANDLE;
using win::HWND;
using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::ULONG_PTR;
using win::WORD;
using win::WPARAM;

using win::INVALID_HANDLE_VALUE;

using win::ERROR_ACCESS_DENIED;
using win::ERROR_DEVICE_NOT_CONNECTED;
using win::ERROR_FILE_NOT_FOUND;
using win::ERROR_GEN_FAILURE;
using win::ERROR_INSUFFICIENT_BUFFER;
using win::ERROR_INVALID_HANDLE;
using win::ERROR_INVALID_PARAMETER;
using win::ERROR_IO_INCOMPLETE;
using win::ERROR_IO_PENDING;
using win::ERROR_NO_MORE_ITEMS;
using win::ERROR_OPERATION_ABORTED;
using win::ERROR_SEM_TIMEOUT;
using win::ERROR_SUCCESS;

using win::FILE_FLAG_OVERLAPPED;
using win::GENERIC_READ;
using win::GENERIC_WRITE;
using win::OPEN_EXISTING;

using win::CLRDTR;
using win::CLRRTS;
using win::SETDTR;
using win::SETRTS;

using win::PURGE_RXABORT;
using win::PURGE_RXCLEAR;
using win::PURGE_TXABORT;
using win::PURGE_TXCLEAR;

using win::MS_CTS_ON;
using win::MS_DSR_ON;
using win::MS_RING_ON;
using win::MS_RLSD_ON;

using win::EV_BREAK;
using win::EV_CTS;
using win::EV_DSR;
using win::EV_ERR;
using win::EV_RING;
using win::EV_RLSD;
using win::EV_RX80FULL;
using win::EV_RXCHAR;
using win::EV_RXFLAG;
using win::EV_TXEMPTY;

using win::CE_BREAK;
using win::CE_FRAME;
using win::CE_IOE;
using win::CE_MODE;
using win::CE_OVERRUN;
using win::CE_RXOVER;
using win::CE_RXPARITY;
using win::CE_TXFULL;

using win::INFINITE;
using win::MAXDWORD;
using win::WAIT_FAILED;
using win::WAIT_OBJECT_0;
using win::WAIT_TIMEOUT;

using win::WM_USER;

using win::DTR_CONTROL_ENABLE;
using win::RTS_CONTROL_ENABLE;
namespace dcb = win::dcb;

using win::COMMTIMEOUTS;
using win::COMSTAT;
using win::DCB;
using win::OVERLAPPED;

}  // namespace comm
