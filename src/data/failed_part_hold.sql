-- The failed machines and parts (by their full code) on which a desk is
-- writing or reopening a work order. The desk writes the code's row and holds
-- it until its transaction ends, so two desks never both leave an open work
-- order on one part, while the machine's or part's own row stays free for
-- the location editor.
CREATE TABLE FAILED_PART_HOLD (
    CODE_PREFIX VARCHAR(50) NOT NULL,
    CONSTRAINT PK_FAILED_PART_HOLD PRIMARY KEY (CODE_PREFIX)
);
GRANT ALL ON FAILED_PART_HOLD TO PUBLIC;
