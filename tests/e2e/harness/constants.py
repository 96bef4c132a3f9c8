"""The clock's texts the tests look for, and the figures the cases share."""

MAIN_TITLE, OPTIONS_TITLE, REMINDER_TITLE = "Quillbell :)", "Опции будильника", "Cool!!!"
# A time zone with a 45-minute offset: an alarm compared with UTC or a
# whole-hour zone never goes off.
ZONE, ZONE_OFFSET = "NPT-5:45", 5 * 3600 + 45 * 60
SETUP_MENU, ALARM_ITEM = "Установка", "Будильник"
FILE_MENU, EXIT_ITEM = "Файл", "Выход"
STRIP_ITEM, BACK_ITEM = "Только часы...", "Основной режим"
FADE_ITEM = "Нарастание громкости"
ACTIVE, TEXT_ONLY, YES, WOKE = "Активизирован", "Только текст", "Да...", "Я проснулся!"

REMINDER_RECT = (209, 171, 304, 219)
YELLOW = (255, 255, 0)
STRIP_AT, STRIP_HEIGHT = (558, 0), 32

GUARD = 1.0                   # seconds the reminder's button ignores presses
QUIET, LOUD = 0.01, 0.1       # RMS, full scale 1; the test tone's is 0.35
# Seconds from the clock's judging a second to a ring's being heard, were it
# to ring: 0.08 s measured, the rest room for a loaded machine.
HEARD_WITHIN = 2.0
AGAIN = 8                     # seconds from slot 1's alarm to slot 2's
