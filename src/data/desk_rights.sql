-- The rights of the database account that the desks use on a server, so that they work on the
-- plant and cannot change its change log. Write your account's name in place of CMMS_DESK, then
-- run it once as the database's owner (or SYSDBA), and again after a version of the program that
-- adds tables:
--     isql-fb -user OWNER -password ... host:/path/plant.fdb -i desk_rights.sql
-- The account reads and writes every table of the plant and of the program and takes keys from
-- their generators. It reads the change log (every account does) and never writes it: the log's
-- tables and generator are left out here, and the triggers that write the log have rights of
-- their own. The account must not own the database: the owner may do anything to it.

SET TERM ^ ;

EXECUTE BLOCK AS
    DECLARE object_name VARCHAR(63);
BEGIN
    FOR SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS
        WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL
          AND RDB$RELATION_NAME NOT IN ('CHANGE_LOG', 'CHANGE_LOG_FIELD', 'CHANGE_LOG_TEXT')
        INTO :object_name DO
        EXECUTE STATEMENT 'GRANT SELECT, INSERT, UPDATE, DELETE ON "' || object_name || '" TO USER CMMS_DESK';
    FOR SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS
        WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$GENERATOR_NAME <> 'GEN_CHANGE_LOG'
        INTO :object_name DO
        EXECUTE STATEMENT 'GRANT USAGE ON SEQUENCE "' || object_name || '" TO USER CMMS_DESK';
END^

SET TERM ; ^

COMMIT;
