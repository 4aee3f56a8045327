// The window's widgets are added to velestra_ui from this room.
