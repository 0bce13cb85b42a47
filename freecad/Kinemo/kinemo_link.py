# The CAD side's link under the one name scripts outside the add-on import: the tests and the
# benchmark. The add-on's own modules import the parts they use.

from kinemo_follower import MAX_EVENT_BYTES, SheetFollower, number_text
from kinemo_loop import SelectLoop
from kinemo_protocol import (
    CAD_APP_NAME,
    MAX_LINE_BYTES,
    ROBOT_CELLS,
    SHEET_APP_NAME,
    LinkError,
    parse_cell,
    parse_request,
    quote_for_reply,
)
from kinemo_registration import (
    Registration,
    check_private_folder,
    ensure_private_folder,
    peer_uid,
    runtime_folder,
    unsafe_folder,
)
from kinemo_server import MAX_CLIENTS, MAX_PENDING_REPLIES, CadServer

__all__ = [
    "CAD_APP_NAME",
    "MAX_CLIENTS",
    "MAX_EVENT_BYTES",
    "MAX_LINE_BYTES",
    "MAX_PENDING_REPLIES",
    "ROBOT_CELLS",
    "SHEET_APP_NAME",
    "CadServer",
    "LinkError",
    "Registration",
    "SelectLoop",
    "SheetFollower",
    "check_private_folder",
    "ensure_private_folder",
    "number_text",
    "parse_cell",
    "parse_request",
    "peer_uid",
    "quote_for_reply",
    "runtime_folder",
    "unsafe_folder",
]
