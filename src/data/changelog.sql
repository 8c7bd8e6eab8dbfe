-- Who changed what, and when. The database writes it itself: every table of the plant and of the
-- program has a trigger (made from the catalogue of tables by ChangeLogSchema, at creation and at
-- every open of a database whose triggers are missing or older) that writes here in the same
-- transaction as the change, so a rolled-back change leaves nothing and a committed one is always
-- here, whichever desk or program made it.
--
-- CHANGE_LOG: one row per row inserted, changed or deleted (OPERATION I, U, D), with the day and
-- time of the database's clock, the program's user who was logged in on that connection (the
-- USER_SESSION context variables CMMS_USER_ID and CMMS_USER; empty for any other program) and the
-- database account (CURRENT_USER). ROW_KEY is the row's key, its columns joined by ";" (the key of
-- the record it belongs to first: a booking's work order, a task's plan).
-- CHANGE_LOG_FIELD: one row per field a change or a deletion touched, with the value before and
-- after as text (the first 255 characters); CHANGE_LOG_TEXT the whole of values longer than that.
-- An insertion has no field rows: the row itself, and the later changes of it, tell what it held.

CREATE TABLE CHANGE_LOG (
    ID_CHANGE      INTEGER NOT NULL,
    CHANGE_DATE    DATE NOT NULL,
    CHANGE_TIME    TIME NOT NULL,
    ID_USER        INTEGER,
    USER_NAME      VARCHAR(20),
    DB_USER        VARCHAR(63) NOT NULL,
    TABLE_NAME     VARCHAR(31) NOT NULL,
    ROW_KEY        VARCHAR(60) NOT NULL,
    OPERATION      VARCHAR(1) NOT NULL,
    TRANSACTION_ID BIGINT NOT NULL,
    CONSTRAINT PK_CHANGE_LOG PRIMARY KEY (ID_CHANGE)
);

CREATE TABLE CHANGE_LOG_FIELD (
    ID_CHANGE INTEGER NOT NULL,
    FIELD     VARCHAR(31) NOT NULL,
    OLD_VALUE VARCHAR(255),
    NEW_VALUE VARCHAR(255),
    CONSTRAINT PK_CHANGE_LOG_FIELD PRIMARY KEY (ID_CHANGE, FIELD)
);

CREATE TABLE CHANGE_LOG_TEXT (
    ID_CHANGE INTEGER NOT NULL,
    FIELD     VARCHAR(31) NOT NULL,
    OLD_TEXT  VARCHAR(3200),
    NEW_TEXT  VARCHAR(3200),
    CONSTRAINT PK_CHANGE_LOG_TEXT PRIMARY KEY (ID_CHANGE, FIELD)
);

-- The changes of a period newest first, and one user's; the history of one record (each operation
-- named: by the whole key), the deletions of one kind of record.
CREATE DESCENDING INDEX IDX_CHANGE_LOG_WHEN ON CHANGE_LOG (CHANGE_DATE, CHANGE_TIME, ID_CHANGE);
CREATE DESCENDING INDEX IDX_CHANGE_LOG_USER ON CHANGE_LOG (USER_NAME, CHANGE_DATE, CHANGE_TIME, ID_CHANGE);
CREATE INDEX IDX_CHANGE_LOG_ROW ON CHANGE_LOG (TABLE_NAME, OPERATION, ROW_KEY);

CREATE GENERATOR GEN_CHANGE_LOG;

-- Every account reads the log; none writes it but the triggers, which are granted what they need
-- one by one as they are made.
GRANT SELECT ON CHANGE_LOG TO PUBLIC;
GRANT SELECT ON CHANGE_LOG_FIELD TO PUBLIC;
GRANT SELECT ON CHANGE_LOG_TEXT TO PUBLIC;
